/*
 * Works out what Tab may offer and what help prints, taking the items of both from the command
 * tables. offerAfter goes by the number of words typed: none gives commands, one gives targets,
 * and more go through itemsFor, which merges the tables, to itemsAfter, which walks the words.
 * Aliases and device types are asked of the session at each call, and nothing is kept between
 * calls.
 */
#include "completion.hpp"

#include <set>
#include <span>

#include "language/command_table.h"
#include "language/text.h"
#include "mdm_session.hpp"

// The device types' tables, from their drivers' archives: data only, linked
// as needed (each driver's code stays in its own module).
namespace mdm {
std::span<const CommandDef> waveaudioCommands();
std::span<const CommandDef> sequencerCommands();
std::span<const CommandDef> digitalvideoCommands();
}  // namespace mdm

namespace mdmctl {
namespace {

struct TypeTable {
  std::string_view type;
  std::span<const mdm::CommandDef> (*commands)();
};

// The rows' order is the order of helpText's lines. A device type needs its row here for its own
// items to be offered or listed.
constexpr TypeTable kTypes[] = {
    {"cdaudio", mdm::cdaudioCommands},
    {"digitalvideo", mdm::digitalvideoCommands},
    {"sequencer", mdm::sequencerCommands},
    {"waveaudio", mdm::waveaudioCommands},
};

constexpr std::string_view kShellWords[] = {"exit", "help", "quit"};

// Splits a keyword at its blanks: "time format" gives "time" and "format", an empty keyword no
// words. The results are views into the keyword's text, not copies.
std::vector<std::string_view> wordsOf(std::string_view keyword) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at <= keyword.size() && !keyword.empty();) {
    const size_t blank = keyword.find(' ', at);
    words.push_back(keyword.substr(at, blank - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return words;
}

// A command's items for one device type: the type's own first, then the
// core's it does not replace, as the parser looks them up.
std::vector<const mdm::ItemDef*> itemsFor(const mdm::CommandDef& command, std::string_view type) {
  std::vector<const mdm::ItemDef*> items;
  std::set<std::string_view> seen;
  // An empty type, or one without a row in kTypes, matches no table and leaves the core's items.
  // The pointers go into the tables, and itemsAfter tells items apart by them.
  for (const TypeTable& t : kTypes) {
    if (t.type != type) continue;
    if (const mdm::CommandDef* extra = mdm::findExtension(t.commands(), command.verb)) {
      for (const auto& item : extra->items) {
        if (seen.insert(item.keyword).second) items.push_back(&item);
      }
    }
  }
  for (const auto& item : command.items) {
    if (seen.insert(item.keyword).second) items.push_back(&item);
  }
  return items;
}

std::vector<std::string> openAliases() {
  std::vector<std::string> names;
  const auto open = sendNumber("sysinfo all quantity open");
  for (uint64_t i = 1; open && i <= *open; ++i) {
    const Answer name = send("sysinfo all name " + std::to_string(i) + " open");
    // An alias may be gone since the count was taken; its failed answer is passed over.
    if (name.ok()) names.push_back(name.text);
  }
  return names;
}

std::vector<std::string> deviceTypes() {
  std::vector<std::string> names;
  const auto count = sendNumber("sysinfo all quantity");
  for (uint64_t i = 1; count && i <= *count; ++i) {
    const Answer name = send("sysinfo all name " + std::to_string(i));
    if (name.ok()) names.push_back(name.text);
  }
  return names;
}

// Past the command and its target: walks the items typed, then offers what
// may come next (the rest of a keyword of several words, a constant, or the
// items not given yet).
Offer itemsAfter(const std::vector<const mdm::ItemDef*>& items,
                 std::span<const std::string> typed) {
  Offer offer;
  std::set<const mdm::ItemDef*> given;
  size_t at = 0;
  while (at < typed.size()) {
    const mdm::ItemDef* found = nullptr;
    size_t taken = 0;
    for (const mdm::ItemDef* item : items) {
      const auto words = wordsOf(item->keyword);
      if (words.empty() || at + words.size() > typed.size()) continue;
      bool match = true;
      for (size_t k = 0; match && k < words.size(); ++k)
        match = mdm::iequals(words[k], typed[at + k]);
      // The longest keyword wins, so that one which begins with another's words is not cut short:
      // "time format" beats "time".
      if (match && words.size() > taken) {
        found = item;
        taken = words.size();
      }
    }
    if (found == nullptr) {
      // The start of a keyword of several words: its next word.
      for (const mdm::ItemDef* item : items) {
        const auto words = wordsOf(item->keyword);
        // Keeps only keywords longer than what is left: with "time" as the last word typed, "time
        // format" offers words[1], "format".
        if (words.size() <= typed.size() - at) continue;
        bool match = true;
        for (size_t k = 0; match && at + k < typed.size(); ++k)
          match = mdm::iequals(words[k], typed[at + k]);
        if (match) offer.words.emplace_back(words[typed.size() - at]);
      }
      if (!offer.words.empty()) return offer;
      ++at;  // a value or a word the table does not know
      continue;
    }
    given.insert(found);
    at += taken;
    if (found->arg == mdm::Arg::None) continue;
    // The value is still to be typed. Where the item lists no constants and takes no type, the
    // offer stays empty, and the return keeps other items from being offered in the value's place.
    if (at == typed.size()) {
      for (const auto& c : found->constants) offer.words.emplace_back(c.word);
      if (found->arg == mdm::Arg::String && found->id == mdm::Item::Type) {
        offer.words = deviceTypes();
      }
      return offer;
    }
    // A rectangle takes four words and other values one: a one-word keyword at index 0 moves at to
    // 1, then to 5 or 2.
    at += found->arg == mdm::Arg::Rectangle ? 4 : 1;
  }
  for (const mdm::ItemDef* item : items) {
    if (given.count(item) != 0) continue;
    if (item->keyword.empty()) {
      offer.files = true;  // a bare file name, as save takes
    } else {
      // Only the first word is offered; once it is typed, the loop above gives the rest.
      offer.words.emplace_back(wordsOf(item->keyword)[0]);
    }
  }
  offer.words.emplace_back("wait");
  offer.words.emplace_back("notify");
  return offer;
}

std::string argText(const mdm::ItemDef& item) {
  switch (item.arg) {
    case mdm::Arg::None:
      return {};
    case mdm::Arg::Integer:
      return " N";
    case mdm::Arg::Time:
      return " TIME";
    case mdm::Arg::String:
      // A bare file has no keyword before it, hence no leading blank.
      return item.keyword.empty() ? "FILE" : " NAME";
    case mdm::Arg::Rectangle:
      return " X Y WIDTH HEIGHT";
    case mdm::Arg::Constant: {
      std::string words;
      for (const auto& c : item.constants)
        words += (words.empty() ? " " : "|") + std::string(c.word);
      return words;
    }
  }
  return {};
}

std::string itemList(std::span<const mdm::ItemDef> items) {
  std::string list;
  for (const auto& item : items) {
    list += (list.empty() ? "" : ", ") + std::string(item.keyword) + argText(item);
  }
  return list;
}

}  // namespace

Offer offerAfter(const std::vector<std::string>& before) {
  Offer offer;
  // The set sorts the words and merges doubles, such as an alias called "all".
  std::set<std::string> words;
  if (before.empty()) {
    for (const auto& c : mdm::coreCommands()) words.emplace(c.name);
    for (std::string_view w : kShellWords) words.emplace(w);
    offer.words.assign(words.begin(), words.end());
    return offer;
  }
  // help is the shell's own word, so it is answered before the command table is searched.
  if (mdm::iequals(before[0], "help")) {
    if (before.size() == 1) {
      for (const auto& c : mdm::coreCommands()) offer.words.emplace_back(c.name);
    }
    return offer;
  }
  const mdm::CommandDef* command = mdm::findCommand(before[0]);
  if (command == nullptr) return offer;
  if (before.size() == 1) {
    if (command->verb == mdm::Verb::Open) {
      // An element, or a device type to open without one.
      offer.files = true;
      offer.words = deviceTypes();
      return offer;
    }
    if (command->target != mdm::Target::Device) words.emplace("all");
    for (std::string& name : openAliases()) words.insert(std::move(name));
    offer.words.assign(words.begin(), words.end());
    return offer;
  }
  // At least two words are here, since the returns above took none and one; rest may be empty.
  const std::span<const std::string> rest(before.begin() + 2, before.end());
  // open has no device yet to ask for its type, so only the core's items are offered.
  if (command->verb == mdm::Verb::Open) return itemsAfter(itemsFor(*command, {}), rest);
  if (command->target == mdm::Target::System) return itemsAfter(itemsFor(*command, {}), rest);
  std::string type;
  // With "all" there is no one device to ask, so type stays empty and the core's items remain.
  // Otherwise each call sends a command through the session to learn the type.
  if (!mdm::iequals(before[1], "all")) {
    const Answer answer = send("capability " + before[1] + " device type wait");
    // No device by that name: nothing it takes can be offered.
    if (!answer.ok()) return offer;
    type = answer.text;
  }
  return itemsAfter(itemsFor(*command, type), rest);
}

std::string helpText(std::string_view name) {
  if (name.empty()) {
    std::string list;
    for (const auto& c : mdm::coreCommands()) list += " " + std::string(c.name);
    return "Command strings (see mci-strings(7)), each DEVICE then items:\n" + list +
           "\nThe shell's own: help [COMMAND], exit, quit.\n"
           "Tab completes; Ctrl-C ends the command in progress or clears the line.";
  }
  const mdm::CommandDef* command = mdm::findCommand(name);
  // An unknown name gives an empty string, which the caller must tell from help.
  if (command == nullptr) return {};
  std::string target = command->target == mdm::Target::DeviceTypeName ? "TYPE|ELEMENT"
                       : command->target == mdm::Target::System       ? "all|TYPE|DEVICE"
                       : command->target == mdm::Target::DeviceOrAll  ? "DEVICE|all"
                                                                      : "DEVICE";
  std::string text = std::string(command->name) + " " + target;
  // A command without core items gets no colon after its target.
  if (const std::string core = itemList(command->items); !core.empty()) text += ": " + core;
  text += " [wait] [notify]";
  // One line for each type that extends this command; types that add nothing are left out.
  for (const TypeTable& t : kTypes) {
    if (const mdm::CommandDef* extra = mdm::findExtension(t.commands(), command->verb)) {
      text += "\n  " + std::string(t.type) + ": " + itemList(extra->items);
    }
  }
  return text;
}

}  // namespace mdmctl
