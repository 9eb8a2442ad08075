// Small ASCII text helpers shared by the interpreter; locale-free on purpose,
// since command keywords are plain ASCII and must not change with the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mdm {

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class NumberResult { Ok, NotANumber, TooLarge };

// Decimal digits only: no sign, no blanks, at least one digit.
constexpr NumberResult parseUnsigned(std::string_view s, uint32_t& out) {
  if (s.empty()) return NumberResult::NotANumber;
  uint64_t v = 0;
  bool tooLarge = false;
  for (char c : s) {
    if (!isDigit(c)) return NumberResult::NotANumber;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) {
      tooLarge = true;
      v = UINT32_MAX;  // keep scanning: a later non-digit still makes it not a number
    }
  }
  if (tooLarge) return NumberResult::TooLarge;
  out = static_cast<uint32_t>(v);
  return NumberResult::Ok;
}

}  // namespace mdm
