/*
 * Walks text one UTF-8 sequence at a time and rewrites what should not reach a terminal or a JSON
 * reader raw. The two writers share one loop shape: utf8Sequence validates at the current index
 * and gives the step, and codePoint decodes only bytes that have passed the length and
 * continuation checks. Nothing is kept between calls.
 */
#include "text.hpp"

#include <cstdint>
#include <cstdio>

namespace mdmctl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

uint8_t byteAt(std::string_view text, size_t at) { return static_cast<uint8_t>(text[at]); }

// The code point of a well-formed sequence of `length` bytes at `at`.
uint32_t codePoint(std::string_view text, size_t at, size_t length) {
  if (length == 1) return byteAt(text, at);
  // The mask drops the lead byte's length bits: for C3 A9 it is 0x1F, leaving 3, and 3 << 6 | 0x29
  // gives U+00E9.
  uint32_t c = byteAt(text, at) & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) c = c << 6 | (byteAt(text, at + k) & 0x3Fu);
  return c;
}

}  // namespace

size_t utf8Sequence(std::string_view text, size_t at) {
  const uint8_t lead = byteAt(text, at);
  if (lead < 0x80) return 1;
  // C0 and C1 only ever begin overlong forms, F5 and up only past U+10FFFF.
  const size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
  // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byteAt(text, at + k) & 0xC0) != 0x80) return 0;
  }
  const uint32_t c = codePoint(text, at, length);
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; F4 90 80 80 gives 0x110000, too large.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8Sequence(text, i);
    const uint8_t c = byteAt(text, i);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is skipped, so valid text right after a bad byte survives: E2 41 becomes
      // U+FFFD and "A".
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Flipping bit 6 turns 0x1B into "[" and 0x7F into "?".
      out += static_cast<char>(c ^ 0x40);
    } else if (length == 2 && codePoint(text, i, 2) < 0xA0) {
      out += kReplacement;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8Sequence(text, i);
    const uint8_t c = byteAt(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (length == 2 && codePoint(text, i, 2) < 0xA0)) {
      // C1 controls too: the text may well be shown on a terminal.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", codePoint(text, i, length));
      out += escape;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

}  // namespace mdmctl
