/*
 * Checks how tokenize cuts a command string into words and which error it returns when it cannot.
 * A table covers blanks, quotes and refusals, and a second test fills the token list to its limit.
 */
#include "language/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mdm {
namespace {

struct Case {
  std::string command;
  Err error;
  std::vector<std::string> words;  // a quoted word is shown as "word"
};

// Puts the quotes back around a quoted token, so a row can tell the quoted word "b" from a bare b.
std::vector<std::string> shown(const Tokens& t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string text(t[i].text);
    out.push_back(t[i].quoted ? "\"" + text + "\"" : text);
  }
  return out;
}

TEST(Tokenizer, SplitsWordsAndQuotes) {
  // One word too many: each 'x' becomes "x " below, kMaxTokens + 1 words in all.
  const std::string tooMany(kMaxTokens + 1, 'x');
  std::string manyWords;
  for (char c : tooMany) manyWords += std::string(1, c) + " ";
  const std::vector<Case> cases{
      {"status cd mode", Err::Ok, {"status", "cd", "mode"}},
      {"  status\tcd \t mode  ", Err::Ok, {"status", "cd", "mode"}},
      {"open \"my disc.cue\" type cdaudio",
       Err::Ok,
       {"open", "\"my disc.cue\"", "type", "cdaudio"}},
      {"info \"\" product", Err::Ok, {"info", "\"\"", "product"}},
      {"a \"b\"c", Err::Ok, {"a", "\"b\"", "c"}},
      {"mid\"dle word", Err::Ok, {"mid\"dle", "word"}},
      {"open \"unclosed", Err::UnterminatedQuote, {}},
      {"", Err::EmptyCommand, {}},
      {" \t ", Err::EmptyCommand, {}},
      {"status\rcd", Err::Ok, {"status\rcd"}},
      {manyWords, Err::CommandTooLong, {}},
  };
  for (const auto& c : cases) {
    Tokens t;
    EXPECT_EQ(tokenize(c.command, t), c.error) << c.command;
    // A refused command's tokens are left unchecked.
    if (c.error == Err::Ok) {
      EXPECT_EQ(shown(t), c.words) << c.command;
    }
  }
}

// The limit itself is allowed; the trailing blank adds no word.
TEST(Tokenizer, TakesExactlyTheMaximumNumberOfWords) {
  std::string command;
  for (size_t i = 0; i < kMaxTokens; ++i) command += "w ";
  Tokens t;
  EXPECT_EQ(tokenize(command, t), Err::Ok);
  EXPECT_EQ(t.size(), kMaxTokens);
}

}  // namespace
}  // namespace mdm
