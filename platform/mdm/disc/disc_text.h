// A disc's text as CD-Text has it: the album's title, performer and songwriter,
// and each track's, in UTF-8; and the conversions that bring an image's or a
// drive's bytes there.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "language/utf8.h"

namespace mdm {

enum class TextField : uint8_t { Title, Performer, Songwriter };
inline constexpr size_t kTextFields = 3;

using TextFields = std::array<std::string, kTextFields>;

struct DiscText {
  TextFields disc;
  std::map<uint32_t, TextFields> tracks;  // by track number; a track without text is absent

  std::string& at(uint32_t track, TextField field) {
    TextFields& fields = track == 0 ? disc : tracks[track];
    return fields[static_cast<size_t>(field)];
  }
  // Empty when the disc or the track has none. Track 0 is the disc.
  std::string_view get(uint32_t track, TextField field) const;
};

// CD-Text's character codes (the first byte of a block's size information).
inline constexpr uint8_t kCharCodeLatin1 = 0x00;
inline constexpr uint8_t kCharCodeAscii = 0x01;
inline constexpr uint8_t kCharCodeMsJis = 0x80;
inline constexpr uint8_t kCharCodeKorean = 0x81;
inline constexpr uint8_t kCharCodeMandarin = 0x82;

// `text` in the character code `code` as UTF-8. ISO 8859-1 for a code
// CD-Text does not define, and for a text the code's converter refuses, so
// that every byte still reaches the reply.
std::string cdTextToUtf8(std::string_view text, uint8_t code);

}  // namespace mdm
