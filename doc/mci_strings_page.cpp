// Writes the mci-strings(7) page. The prose comes from the template; the
// commands, their keywords and replies, the device types, the time formats
// and the error texts come from the interpreter's own tables, so the page
// always says what libmdm does.
//
//   mci_strings_page TEMPLATE PAGE
//
// The template holds each of the markers below on a line of its own; a marker
// that is missing or unknown is an error, so template and tables cannot part.
#include <device.h>
#include <language/command_table.h>
#include <language/errors.h>
#include <language/time_format.h>
#include <settings/extensions.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mdm;

// Text for roff: backslashes escaped, hyphens literal, no line that a control
// character starts.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The \& prints nothing but takes the first column, so ".5" becomes "\&.5" and is set as text
  // instead of being read as a request. Just the first character is tested, so the text has to be
  // a single line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The parts one after another. Built by appending, never by putting a literal
// in front of a string, which some compilers warn about wrongly.
template <typename... Parts>
std::string cat(const Parts&... parts) {
  // The fold over the comma operator appends from left to right, after turning each part, literal
  // or string, into a view.
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Both take raw text and return roff, so a result must not go through roff() again: its
// backslashes would be escaped and printed. \fP returns to the previous font, not to roman, so the
// two must not be nested.
std::string bold(std::string_view text) { return cat("\\fB", roff(text), "\\fP"); }
std::string italic(std::string_view text) { return cat("\\fI", roff(text), "\\fP"); }

std::string target(Target t) {
  switch (t) {
    case Target::Device:
      return italic("device");
    case Target::DeviceOrAll:
      return cat(italic("device"), " | ", bold("all"));
    case Target::DeviceTypeName:
      return cat(italic("type"), " | ", italic("element"));
    case Target::System:
      return cat(bold("all"), " | ", italic("type"), " | ", italic("device"));
    // The empty string makes writeCommand() print no operand after the command's name.
    case Target::Process:
      return {};
  }
  return {};
}

// The result brings its own leading space, so synopsis() can append it directly and an item
// without an argument leaves no trailing blank.
std::string argument(const ItemDef& item) {
  switch (item.arg) {
    case Arg::None:
      return {};
    case Arg::Integer:
      return cat(" ", italic("n"));
    case Arg::Time:
      return cat(" ", italic("time"));
    case Arg::String:
      return cat(" ", italic("name"));
    case Arg::Rectangle:
      return cat(" ", italic("x y width height"));
    case Arg::Constant: {
      std::string words;
      // The words on and off give " on | off": the first finds the string empty and gets the
      // space, the next gets the bar.
      for (const Constant& c : item.constants)
        words += cat(words.empty() ? " " : " | ", bold(c.word));
      return words;
    }
  }
  return {};
}

std::string replyText(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::None:
      return {};
    case ReplyKind::Integer:
      return "Replies a decimal number.";
    case ReplyKind::Boolean:
      return cat("Replies ", bold("TRUE"), " or ", bold("FALSE"), ".");
    case ReplyKind::Time:
      return "Replies a time in the device's time format.";
    case ReplyKind::Text:
      return "Replies a word or a name.";
  }
  return {};
}

// These texts go to the page without passing through roff(), so a backslash or a literal hyphen in
// them has to be written as its escape.
std::string timeFormatText(TimeFormat format) {
  switch (format) {
    case TimeFormat::Milliseconds:
      return "Milliseconds, a decimal number.";
    case TimeFormat::Msf:
      return cat("Minutes, seconds and frames of 1/75 second, ", italic("mm"), ":", italic("ss"),
                 ":", italic("ff"),
                 ", counted from the start of the disc.  Replies give every field in two digits "
                 "or more, minutes past 99 in full on a disc longer than a CD; a time given to "
                 "a command may leave fields off at the right, which count as 0, and takes at "
                 "most five digits of minutes and three of the other fields.");
    case TimeFormat::Tmsf:
      return cat("A track and the minutes, seconds and frames into it, ", italic("tt"), ":",
                 italic("mm"), ":", italic("ss"), ":", italic("ff"),
                 ".  A length has no track and replies in ", bold("msf"), ".");
    case TimeFormat::Mmtime:
      return cat(
          "Units of 1/3000 second, a decimal number, the unit of the table of contents "
          "that ",
          bold("trakkel"), "(1) prints.");
    case TimeFormat::Samples:
      return "Sample frames of a sound file (one sample of each channel), a decimal number.";
    case TimeFormat::Bytes:
      return cat("Bytes of a sound file's samples, a decimal number: sample frames times ",
                 bold("alignment"), ".");
    case TimeFormat::SongPointer:
      return "Sixteenth notes of a MIDI file, a decimal number, counted by its tempo map.";
    // The three rates share one sentence; the words that writeTimeFormats() prints above it tell
    // the entries apart.
    case TimeFormat::Smpte24:
    case TimeFormat::Smpte25:
    case TimeFormat::Smpte30:
      return cat("Hours, minutes, seconds and frames of 1/24, 1/25 or 1/30 second, ", italic("hh"),
                 ":", italic("mm"), ":", italic("ss"), ":", italic("ff"),
                 "; fields left off at the right count as 0.");
    case TimeFormat::Smpte30Drop:
      return cat("SMPTE at 29.97 frames a second, ", italic("hh"), ":", italic("mm"), ":",
                 italic("ss"), ":", italic("ff"),
                 ", whose labels skip frames 0 and 1 of every minute but each tenth, so that "
                 "they keep step with the clock.");
    case TimeFormat::Frames:
      return cat(
          "Frames of a movie at its own frame rate (for a variable rate, the average), "
          "a decimal number; frame 0 is the first.");
  }
  return {};
}

// The names of the items in `set`, as "a, b or c".
std::string itemNames(ItemSet set, std::span<const ItemDef> a, std::span<const ItemDef> b) {
  // Names come in table order, those of a before those of b, whatever the order of the bits. An id
  // that is in neither table adds no name.
  std::vector<std::string> names;
  for (auto table : {a, b}) {
    for (const ItemDef& item : table) {
      if ((set & bit(item.id)) == 0) continue;
      // Clearing the bit in this local copy names an id once even if both tables hold it; the
      // keyword in a wins.
      set &= ~bit(item.id);
      names.push_back(bold(item.keyword));
    }
  }
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2, the last, adds " or ", which gives "a, b or c".
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// An item that only modifies what the command does: it answers nothing and
// needs no other item.
bool plain(const ItemDef& item) { return item.reply == ReplyKind::None && item.needs == 0; }

// An item without a keyword is given by its value alone, so it is shown as a file name and its
// argument kind is not consulted.
std::string synopsis(const ItemDef& item) {
  if (item.keyword.empty()) return italic("file");
  return cat(bold(item.keyword), argument(item));
}

// One command: its synopsis with the items that modify it, then the items
// that ask something or go with another item, each with its reply. `base` is
// the core command that a device type's entry adds items to, else null.
void writeCommand(std::ostream& out, const CommandDef& command, const CommandDef* base) {
  // A device type's entry may refer to items that just the core command defines, so itemNames()
  // gets these as its second table.
  std::span<const ItemDef> others = base ? base->items : std::span<const ItemDef>{};
  // Items in both masks are alternatives of which one must be given. The plain ones are joined by
  // bars after the optional items, without brackets.
  const ItemSet choice = command.exclusive & command.required;
  // .TP takes the next output line as its tag, so nothing up to the end of the synopsis may write
  // a line break.
  out << ".TP\n" << bold(command.name);
  if (std::string whom = target(base ? base->target : command.target); !whom.empty())
    out << " " << whom;
  std::string alternatives;
  for (const ItemDef& item : command.items) {
    if (!plain(item)) continue;
    if ((choice & bit(item.id)) != 0)
      alternatives += cat(alternatives.empty() ? "" : " | ", synopsis(item));
    else
      out << " [" << synopsis(item) << "]";
  }
  if (!alternatives.empty()) out << " " << alternatives;
  out << "\n";

  bool queries = false;
  // Collects the ids that get an entry of their own below. If they are exactly the exclusive set,
  // the sentence can point at the list; if one of the choices is plain, it stands in the synopsis
  // instead and the choices have to be named.
  ItemSet listed = 0;
  for (const ItemDef& item : command.items) {
    if (plain(item)) continue;
    queries = true;
    listed |= bit(item.id);
  }
  if (base != nullptr) {
    if (queries) out << "Also takes:\n";
  } else if (queries && command.exclusive != 0 && command.exclusive == command.required) {
    if (listed == command.exclusive)
      out << "Takes exactly one of the items below.\n";
    else
      out << "Takes exactly one of " << itemNames(command.exclusive, command.items, others)
          << ".\n";
  } else {
    // With A and B exclusive and A, B and C required, this leaves C and prints "Needs C."
    const ItemSet needed = command.required & ~command.exclusive;
    if (needed != 0) out << "Needs " << itemNames(needed, command.items, others) << ".\n";
  }
  if (std::string reply = replyText(command.reply); !reply.empty())
    out << reply << "\n";
  else if (!queries)
    out << "Replies nothing.\n";
  // Returning before .RS keeps it paired with the .RE at the end.
  if (!queries) return;
  out << ".RS\n";
  for (const ItemDef& item : command.items) {
    if (plain(item)) continue;
    out << ".TP\n" << synopsis(item) << "\n";
    // An item that gets here has a reply, a need or both, so the body under its tag has at least
    // one sentence.
    std::string text;
    if (item.needs != 0)
      text = cat("Only together with ", itemNames(item.needs, command.items, others), ".");
    if (std::string reply = replyText(item.reply); !reply.empty())
      text += cat(text.empty() ? "" : "  ", reply);
    out << text << "\n";
  }
  out << ".RE\n";
}

void writeCoreCommands(std::ostream& out) {
  for (const CommandDef& command : coreCommands()) writeCommand(out, command, nullptr);
}

void writeDeviceTypes(std::ostream& out) {
  for (const DeviceType& type : deviceTypes()) {
    out << ".SS " << roff(type.name) << "\n";
    out << "Installed as " << bold(type.installName) << ".  What it adds to the commands above:\n";
    for (const CommandDef& command : type.commands) {
      // The core command of the same name supplies the target and the names of shared items. With
      // null, writeCommand() describes the entry as a complete command.
      writeCommand(out, command, findCommand(command.name));
    }
  }
}

// The built-in extension table, one line per device type.
void writeExtensions(std::ostream& out) {
  // A vector searched in order, not a map, keeps the types in the order in which the table first
  // names them; rows of one type need not be adjacent.
  std::vector<std::pair<std::string_view, std::string>> types;
  for (const BuiltInExtension& row : builtInExtensions()) {
    auto at = std::find_if(types.begin(), types.end(),
                           [&](const auto& t) { return t.first == row.type; });
    // Inserting may move the elements, so the iterator is replaced by the one insert() returns.
    if (at == types.end()) at = types.insert(types.end(), {row.type, ""});
    at->second += cat(at->second.empty() ? "" : ", ", bold(row.extension));
  }
  for (const auto& [type, extensions] : types) {
    out << ".TP 12\n" << bold(type) << "\n" << extensions << "\n";
  }
}

// Every time format that some device type accepts, with its words.
void writeTimeFormats(std::ostream& out) {
  // Keyed by the format's numeric value, which merges the words of different device types and sets
  // the order of the entries on the page.
  std::map<int, std::vector<std::string_view>> words;
  auto collect = [&](std::span<const CommandDef> table) {
    for (const CommandDef& command : table) {
      for (const ItemDef& item : command.items) {
        // The constants of other items are values of another kind and must not be read as time
        // formats.
        if (item.id != Item::SetTimeFormat) continue;
        for (const Constant& c : item.constants) {
          auto& list = words[c.value];
          // Several tables may offer the same word for a format; it is listed once, at its first
          // place, with core words first.
          if (std::find(list.begin(), list.end(), c.word) == list.end()) list.push_back(c.word);
        }
      }
    }
  };
  collect(coreCommands());
  for (const DeviceType& type : deviceTypes()) collect(type.commands);
  for (const auto& [value, list] : words) {
    out << ".TP\n";
    for (size_t i = 0; i < list.size(); ++i) out << (i ? ", " : "") << bold(list[i]);
    out << "\n" << timeFormatText(static_cast<TimeFormat>(value)) << "\n";
  }
}

void writeErrors(std::ostream& out) {
  for (const ErrorEntry& e : errorTable())
    out << ".TP 6\n.B " << toCode(e.code) << "\n" << roff(e.text) << "\n";
}

}  // namespace

// The page is built in memory and the output file opened after the template has passed its checks,
// so a bad template leaves an existing page as it was. Wrong usage exits with 2, other failures
// with 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mci_strings_page TEMPLATE PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "mci_strings_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::map<std::string, void (*)(std::ostream&), std::less<>> markers{
      {"@CORE_COMMANDS@", writeCoreCommands},
      {"@DEVICE_TYPES@", writeDeviceTypes},
      {"@TIME_FORMATS@", writeTimeFormats},
      {"@EXTENSIONS@", writeExtensions},
      {"@ERRORS@", writeErrors},
  };
  std::map<std::string, int, std::less<>> used;
  std::ostringstream page;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The whole line must match: a marker with a trailing blank is copied as text and then
    // reported below as not appearing. The size test leaves a lone "@" as text.
    if (line.size() > 1 && line.front() == '@' && line.back() == '@') {
      auto marker = markers.find(line);
      if (marker == markers.end()) {
        std::cerr << argv[1] << ":" << number << ": unknown marker " << line << "\n";
        return 1;
      }
      marker->second(page);
      ++used[line];
      continue;
    }
    page << line << "\n";
  }
  for (const auto& [marker, write] : markers) {
    // The lookup creates a zero for a marker that was not met, so one test refuses both a missing
    // marker and a repeated one.
    if (used[marker] != 1) {
      std::cerr << argv[1] << ": " << marker << " must appear once\n";
      return 1;
    }
  }
  std::ofstream file(argv[2]);
  file << page.str();
  // A failed open or write leaves the stream in a failed state, so this one test after flushing
  // covers opening, writing and flushing.
  if (!file.flush()) {
    std::cerr << "mci_strings_page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
