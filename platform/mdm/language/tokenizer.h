// Splits a command string into words without copying it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "language/errors.h"

namespace mdm {

struct Token {
  std::string_view text;  // without the quotation marks of a quoted word
  bool quoted = false;
};

inline constexpr size_t kMaxTokens = 32;

struct Tokens {
  std::array<Token, kMaxTokens> items{};
  size_t count = 0;

  const Token& operator[](size_t i) const { return items[i]; }
  size_t size() const { return count; }
};

// Words are separated by blanks and tabs. A word that begins with '"' runs to
// the next '"' and may hold blanks; the marks are not part of it.
Err tokenize(std::string_view command, Tokens& out);

}  // namespace mdm
