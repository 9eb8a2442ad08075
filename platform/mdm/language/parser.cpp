#include "language/parser.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "language/detail_text.h"
#include "language/suggestion.h"
#include "language/text.h"

namespace mdm {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

constexpr std::array kCommonItems{
    ItemDef{"wait", Item::Wait},
    ItemDef{"notify", Item::Notify},
};

// Number of words of `keyword` that tokens[i..] spell out, or 0 when they do
// not spell all of it. A quoted word is never a keyword.
size_t matchKeyword(std::string_view keyword, const Tokens& tokens, size_t i) {
  // Walked in place: most keywords differ from the token in their first
  // letter, and this runs for every item of a command at every position.
  size_t n = 0;
  size_t at = 0;
  while (true) {
    if (i + n >= tokens.size() || tokens[i + n].quoted) return 0;
    const std::string_view word = tokens[i + n].text;
    size_t k = 0;
    while (k < word.size() && at + k < keyword.size() && keyword[at + k] != ' ' &&
           asciiLower(keyword[at + k]) == asciiLower(word[k])) {
      ++k;
    }
    if (k != word.size()) return 0;
    at += k;
    ++n;
    if (at == keyword.size()) return n;
    if (keyword[at] != ' ') return 0;
    ++at;
  }
}

struct Match {
  const ItemDef* def = nullptr;
  size_t words = 0;
};

// The longest keyword wins ("to start" over "to"); on a tie the earlier
// table, so a device type's entry overrides the core's.
void bestIn(std::span<const ItemDef> items, const Tokens& tokens, size_t i, Match& best) {
  for (const auto& def : items) {
    const size_t n = matchKeyword(def.keyword, tokens, i);
    if (n > best.words) best = Match{&def, n};
  }
}

const ItemDef* findItemDef(const CommandDef& command, const CommandDef* extension, Item id) {
  for (auto table : {extension ? extension->items : std::span<const ItemDef>{}, command.items}) {
    for (const auto& def : table) {
      if (def.id == id) return &def;
    }
  }
  return nullptr;
}

// The item that takes a bare value, not yet given, if the tables have one.
const ItemDef* bareItem(const CommandDef& command, const CommandDef* extension, ItemSet present) {
  for (auto table : {extension ? extension->items : std::span<const ItemDef>{}, command.items}) {
    for (const auto& def : table) {
      if (def.keyword.empty() && (present & bit(def.id)) == 0) return &def;
    }
  }
  return nullptr;
}

// "\"word\"", its middle cut when it is long: a word can be a whole line.
std::string quoted(std::string_view word) {
  return DetailText().text("\"").name(word).text("\"").str(60);
}

// The keywords of the items in `set`, the device type's first.
std::vector<std::string_view> keywords(const CommandDef& command, const CommandDef* extension,
                                       ItemSet set) {
  std::vector<std::string_view> out;
  for (auto table : {extension ? extension->items : std::span<const ItemDef>{}, command.items}) {
    for (const auto& def : table) {
      if ((set & bit(def.id)) == 0) continue;
      set &= ~bit(def.id);
      out.push_back(def.keyword.empty() ? "a file" : def.keyword);
    }
  }
  return out;
}

// What reads a word: "a status item of waveaudio", "a keyword of open".
std::string whose(const CommandDef& command, std::string_view type) {
  std::string out;
  switch (command.verb) {
    case Verb::Status:
    case Verb::Set:
    case Verb::Capability:
    case Verb::Info:
    case Verb::Sysinfo:
      out = std::string(articleFor(command.name)) + " " + std::string(command.name) + " item";
      if (!type.empty()) out += " of " + std::string(type);
      return out;
    default:
      out = "a keyword of " + std::string(command.name);
      if (!type.empty()) out += " for " + std::string(type);
      return out;
  }
}

// The keyword a misspelt word was meant to be: by the first word of each,
// or whole where the word starts a keyword of more words and the next is off.
std::string_view closestKeyword(const Tokens& tokens, size_t i, const CommandDef& command,
                                const CommandDef* extension) {
  std::vector<std::string_view> known;
  for (auto table : {std::span<const ItemDef>(kCommonItems),
                     extension ? extension->items : std::span<const ItemDef>{}, command.items}) {
    for (const auto& def : table) {
      const std::string_view keyword = def.keyword;
      const size_t blank = keyword.find(' ');
      if (blank != std::string_view::npos && i + 1 < tokens.size() &&
          iequals(keyword.substr(0, blank), tokens[i].text)) {
        const std::string phrase =
            std::string(tokens[i].text) + " " + std::string(tokens[i + 1].text);
        const std::string_view whole[] = {keyword};
        if (!closestWord(phrase, whole).empty()) return keyword;
      }
      if (!keyword.empty()) known.push_back(keyword.substr(0, blank));
    }
  }
  return closestWord(tokens[i].text, known);
}

Err readArgument(const ItemDef& def, const Token& token, ItemValue& value, std::string& detail) {
  switch (def.arg) {
    case Arg::None:
      return Err::Ok;
    case Arg::Integer:
      switch (parseUnsigned(token.text, value.number)) {
        case NumberResult::Ok:
          return Err::Ok;
        case NumberResult::TooLarge:
          detail = DetailText()
                       .text(std::string(def.keyword) + " ")
                       .name(token.text)
                       .text(" is more than 4294967295.")
                       .str();
          return Err::OutOfRange;
        case NumberResult::NotANumber:
          break;
      }
      detail = std::string(def.keyword) + " needs a whole decimal number, not " +
               quoted(token.text) + ".";
      return Err::BadInteger;
    case Arg::Time:
    case Arg::String:
    case Arg::Rectangle:  // its first word; the caller reads the others
      value.text = token.text;
      return Err::Ok;
    case Arg::Constant: {
      std::vector<std::string_view> words;
      for (const auto& c : def.constants) {
        if (iequals(c.word, token.text)) {
          value.number = c.value;
          return Err::Ok;
        }
        words.push_back(c.word);
      }
      // The values taken matter more than the word, which gives way first;
      // the list then ends in whole words.
      const std::string middle = " is not a value of " + std::string(def.keyword) + "; it takes ";
      const std::string all = listOf(words, kDetailRoom);
      constexpr size_t kLeastWord = 16;
      const size_t wordRoom =
          std::clamp(kDetailRoom - std::min(kDetailRoom, middle.size() + all.size() + 1),
                     kLeastWord, size_t{60});
      const std::string word = DetailText().text("\"").name(token.text).text("\"").str(wordRoom);
      const size_t listRoom = kDetailRoom - std::min(kDetailRoom, word.size() + middle.size() + 1);
      detail = word + middle + (all.size() <= listRoom ? all : listOf(words, listRoom)) + ".";
      return Err::BadConstant;
    }
  }
  return Err::UnrecognizedKeyword;
}

// A constant may be several words ("smpte 30 drop"): the longest one the
// tokens spell wins. A quoted word is taken whole, as one word.
Err readConstant(const ItemDef& def, const Tokens& tokens, size_t i, ItemValue& value,
                 size_t& words) {
  words = 0;
  for (const auto& c : def.constants) {
    const size_t n = tokens[i].quoted ? (iequals(c.word, tokens[i].text) ? 1 : 0)
                                      : matchKeyword(c.word, tokens, i);
    if (n > words) {
      words = n;
      value.number = c.value;
    }
  }
  return words == 0 ? Err::BadConstant : Err::Ok;
}

}  // namespace

std::string listOf(std::span<const std::string_view> words, size_t room) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view joint = i == 0 ? "" : i + 1 == words.size() ? " or " : ", ";
    if (out.size() + joint.size() + words[i].size() > room)
      return out + ", " + std::string(kEllipsis);
    out += joint;
    out += words[i];
  }
  return out;
}

size_t wordsBeforeKeyword(const Tokens& tokens, size_t from, const CommandDef& command) {
  size_t i = from;
  for (; i < tokens.size() && !tokens[i].quoted; ++i) {
    Match best;
    bestIn(kCommonItems, tokens, i, best);
    bestIn(command.items, tokens, i, best);
    if (best.def != nullptr) break;
  }
  return i - from;
}

Err parseItems(const Tokens& tokens, size_t from, const CommandDef& command,
               const CommandDef* extension, ParsedCommand& out, std::string_view type,
               std::string& detail) {
  out.command = &command;
  out.extension = extension;
  out.present = 0;
  size_t i = from;
  while (i < tokens.size()) {
    Match best;
    bestIn(kCommonItems, tokens, i, best);
    if (extension != nullptr) bestIn(extension->items, tokens, i, best);
    bestIn(command.items, tokens, i, best);
    if (best.def == nullptr) {
      const ItemDef* bare = bareItem(command, extension, out.present);
      if (bare == nullptr) {
        detail = quoted(tokens[i].text) + " is not " + whose(command, type);
        const std::string_view meant = closestKeyword(tokens, i, command, extension);
        detail += meant.empty() ? "." : "; did you mean " + quoted(meant) + "?";
        return Err::UnrecognizedKeyword;
      }
      ItemValue& value = out.slot(bare->id);
      value = ItemValue{};
      if (Err e = readArgument(*bare, tokens[i], value, detail); e != Err::Ok) return e;
      out.present |= bit(bare->id);
      ++i;
      continue;
    }
    const ItemDef& def = *best.def;
    if (out.has(def.id)) {
      detail = std::string(def.keyword) + " is given more than once.";
      return Err::DuplicateKeyword;
    }
    i += best.words;
    ItemValue& value = out.slot(def.id);
    value = ItemValue{};
    if (def.arg != Arg::None) {
      if (i == tokens.size()) {
        detail = std::string(def.keyword) + " lacks its value.";
        return Err::MissingParameter;
      }
      size_t words = 1;
      Err e = def.arg == Arg::Constant ? readConstant(def, tokens, i, value, words)
                                       : readArgument(def, tokens[i], value, detail);
      // readArgument says which words the keyword takes.
      if (e == Err::BadConstant) e = readArgument(def, tokens[i], value, detail);
      if (e != Err::Ok) return e;
      if (def.arg == Arg::Rectangle) {
        if (tokens.size() - i < value.words.size()) {
          detail = std::string(def.keyword) + " needs four numbers: x, y, width and height.";
          return Err::MissingParameter;
        }
        for (size_t w = 0; w < value.words.size(); ++w) value.words[w] = tokens[i + w].text;
        words = value.words.size();
      }
      i += words;
    }
    out.present |= bit(def.id);
  }

  const ItemSet exclusive = command.exclusive | (extension ? extension->exclusive : 0);
  const ItemSet required = command.required | (extension ? extension->required : 0);
  if (required != 0 && (out.present & required) == 0) {
    const ItemSet last = extension ? extension->listedLast : 0;
    auto choices = keywords(command, extension, required & ~last);
    const auto later = keywords(command, extension, required & last);
    choices.insert(choices.end(), later.begin(), later.end());
    detail = std::string(command.name) + (type.empty() ? "" : " of " + std::string(type)) +
             " needs one of: " + listOf(choices);
    if (!detail.ends_with(kEllipsis)) detail += ".";
    return Err::MissingParameter;
  }
  if (itemCount(out.present & exclusive) > 1) {
    const auto both = keywords(command, extension, out.present & exclusive);
    detail = std::string(both[0]) + " and " + std::string(both[1]) + " cannot go together.";
    return Err::FlagsNotCompatible;
  }
  for (ItemSet rest = out.present; rest != 0; rest &= rest - 1) {
    const Item id = lowestItem(rest);
    const ItemDef* def = findItemDef(command, extension, id);
    if (def == nullptr || def->needs == 0 || (out.present & def->needs) != 0) continue;
    // A query that needs a modifier lacks a parameter; a modifier given to a
    // query it does not apply to is a bad combination.
    const auto partners = keywords(command, extension, def->needs);
    if (def->reply != ReplyKind::None) {
      detail = std::string(def->keyword) + " needs " + listOf(partners) + " as well.";
      return Err::MissingParameter;
    }
    detail = std::string(def->keyword) + " goes only with " + listOf(partners) + ".";
    return Err::FlagsNotCompatible;
  }
  return Err::Ok;
}

}  // namespace mdm
