// Matches the words of a command against its tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "language/command_table.h"
#include "language/errors.h"
#include "language/tokenizer.h"

namespace mdm {

struct ItemValue {
  uint32_t number = 0;                    // Integer, or a Constant's value
  std::string_view text;                  // String and Time, as written
  std::array<std::string_view, 4> words;  // Rectangle, as written
};

struct ParsedCommand {
  const CommandDef* command = nullptr;
  const CommandDef* extension = nullptr;  // the device type's addition, if any
  ItemSet present = 0;
  std::array<ItemValue, kItemCount> values;

  bool has(Item i) const { return (present & bit(i)) != 0; }
  const ItemValue& value(Item i) const { return values[static_cast<size_t>(i)]; }
};

// Reads tokens[from..] as the items of `command` plus its `extension`, with
// wait and notify accepted everywhere. On success `out` holds every item given
// with its value, and the combination has been checked against the tables.
// On failure `detail` names the word or item at fault; `type` is the device
// type whose table was used, empty for a command of no device.
// How many words from `from` on are unquoted and no keyword of `command`:
// after an open's element, most likely the rest of a name with blanks.
size_t wordsBeforeKeyword(const Tokens& tokens, size_t from, const CommandDef& command);

Err parseItems(const Tokens& tokens, size_t from, const CommandDef& command,
               const CommandDef* extension, ParsedCommand& out, std::string_view type,
               std::string& detail);

// "a, b or c" of `words`, as many as fit in `room` bytes, then ", …".
std::string listOf(std::span<const std::string_view> words, size_t room = 80);

}  // namespace mdm
