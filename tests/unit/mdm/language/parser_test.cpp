#include "language/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "language/command_table.h"

namespace mdm {
namespace {

// The values are views of the text, through the tokens the caller keeps.
Err parse(std::string_view text, Tokens& tokens, ParsedCommand& out) {
  if (Err e = tokenize(text, tokens); e != Err::Ok) return e;
  std::string detail;
  return parseItems(tokens, 2, *findCommand(tokens[0].text), nullptr, out, {}, detail);
}

// The slots of items not given are never cleared: only what a parse gives
// may be read back, also when the same record parsed another command before.
TEST(Parser, AnItemNotGivenReadsEmptyWhateverTheRecordHeldBefore) {
  ParsedCommand parsed;
  Tokens first;
  ASSERT_EQ(parse("play cd from 5 to 9 wait", first, parsed), Err::Ok);
  EXPECT_EQ(parsed.value(Item::From).text, "5");
  EXPECT_EQ(parsed.value(Item::To).text, "9");
  EXPECT_TRUE(parsed.has(Item::Wait));

  Tokens second;
  ASSERT_EQ(parse("play cd to 7", second, parsed), Err::Ok);
  EXPECT_FALSE(parsed.has(Item::From));
  EXPECT_TRUE(parsed.value(Item::From).text.empty());
  EXPECT_FALSE(parsed.has(Item::Wait));
  EXPECT_EQ(parsed.value(Item::To).text, "7");

  const ParsedCommand fresh;
  EXPECT_FALSE(fresh.has(Item::To));
  EXPECT_TRUE(fresh.value(Item::To).text.empty());
}

}  // namespace
}  // namespace mdm
