/*
 * Cuts the command into words in one pass from left to right; the tokens view the caller's text,
 * so it must outlive them.
 */
#include "language/tokenizer.h"

namespace mdm {
namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Err tokenize(std::string_view command, Tokens& out) {
  out.count = 0;
  size_t i = 0;
  const size_t n = command.size();
  while (true) {
    while (i < n && isBlank(command[i])) ++i;
    if (i == n) break;
    // Tested only once another word begins, so 32 words with trailing blanks still pass.
    if (out.count == kMaxTokens) return Err::CommandTooLong;
    Token& t = out.items[out.count++];
    if (command[i] == '"') {
      const size_t close = command.find('"', i + 1);
      if (close == std::string_view::npos) return Err::UnterminatedQuote;
      t = Token{command.substr(i + 1, close - i - 1), true};
      // No blank is needed after the closing mark: "a"b gives a, then b.
      i = close + 1;
    } else {
      const size_t start = i;
      while (i < n && !isBlank(command[i])) ++i;
      t = Token{command.substr(start, i - start), false};
    }
  }
  return out.count == 0 ? Err::EmptyCommand : Err::Ok;
}

}  // namespace mdm
