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

inline constexpr ItemValue kNoItemValue{};

struct ParsedCommand {
  const CommandDef* command = nullptr;
  const CommandDef* extension = nullptr;  // the device type's addition, if any
  ItemSet present = 0;

  bool has(Item i) const { return (present & bit(i)) != 0; }
  // A given item's value; an item not given has the empty one.
  const ItemValue& value(Item i) const {
    return has(i) ? values_[static_cast<size_t>(i)].value : kNoItemValue;
  }
  // Where the value of `i` is kept, for the parser to fill before it marks
  // `i` present, or to change one that is.
  ItemValue& slot(Item i) { return values_[static_cast<size_t>(i)].value; }

 private:
  // Unwritten until an item is given: a command gives a few of the items,
  // and clearing every slot cost more than the rest of a status command.
  union Slot {
    Slot() {}
    ItemValue value;
  };
  std::array<Slot, kItemCount> values_;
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
