// The script reader against files that arrive in pieces: a SOCK_SEQPACKET
// socket hands out exactly one piece per read, so every block boundary of a
// case is where the case puts it.
#include "script_reader.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the table below: readLines sends the pieces through a socket, formats what the reader
// returns, and the test compares that list with the expected lines.
struct ReaderCase {
  const char* name;
  std::vector<std::string> pieces;
  // One entry per line: its kept text, then "/" and its full length, then
  // "+" when a line feed ended it.
  std::vector<std::string> lines;
};

// Writes every piece and closes the sending end before reading starts, so the pieces must fit in
// the socket's buffer and the reader meets end of file after the last one. The capacity must not
// exceed the 128 bytes of the local text buffer.
std::vector<std::string> readLines(const std::vector<std::string>& pieces, size_t capacity) {
  int sockets[2];
  EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets));
  for (const std::string& piece : pieces)
    EXPECT_EQ(static_cast<ssize_t>(piece.size()), ::write(sockets[1], piece.data(), piece.size()));
  ::close(sockets[1]);
  ScriptReader reader(sockets[0]);
  std::vector<std::string> lines;
  char text[128];
  ScriptReader::Line line;
  while (reader.readLine(text, capacity, &line)) {
    // The capacity includes the terminating NUL: with 8, seven characters fit, so a line of length
    // 7 is not too long and one of length 8 is.
    EXPECT_EQ(line.tooLong, line.length > capacity - 1);
    EXPECT_EQ(std::strlen(text), line.textLength);
    lines.push_back(std::string(text) + "/" + std::to_string(line.length) +
                    (line.endedByLineFeed ? "+" : ""));
    // Only the end of the input leaves a line without its feed, so no further line can follow.
    if (!line.endedByLineFeed) break;
  }
  EXPECT_FALSE(reader.failed());
  return lines;
}

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, SplitsLinesAsTextMode) {
  EXPECT_EQ(GetParam().lines, readLines(GetParam().pieces, 8));
}

// With capacity 8, the pieces "12345", "6789", "0\nx" give "1234567/10+": seven characters kept,
// ten counted. The literal holding ctrl-z before "b" is split in two because b is a hex digit and
// would otherwise join the \x1a escape.
const ReaderCase readerCases[] = {
    {"empty", {}, {}},
    {"one line with feed", {"abc\n"}, {"abc/3+"}},
    {"no final feed", {"abc\nde"}, {"abc/3+", "de/2"}},
    {"empty lines", {"\n\n"}, {"/0+", "/0+"}},
    {"return before feed dropped", {"a\r\nb\r\n"}, {"a/1+", "b/1+"}},
    {"return before feed across pieces", {"a\r", "\nb"}, {"a/1+", "b/1"}},
    {"lone return kept", {"a\rb\n"}, {"a\rb/3+"}},
    {"return then return feed", {"a\r\r\n"}, {"a\r/2+"}},
    {"final return kept", {"a\r"}, {"a\r/2"}},
    {"return at piece end, not before feed", {"a\r", "b\n"}, {"a\rb/3+"}},
    {"final ctrl-z after feed", {"a\n\x1a"}, {"a/1+"}},
    {"final ctrl-z in its own piece", {"a\n", "\x1a"}, {"a/1+"}},
    {"final ctrl-z ends last line", {"ab\x1a"}, {"ab/2"}},
    {"final ctrl-z after return", {"ab\r\x1a"}, {"ab\r/3"}},
    {"ctrl-z inside a line",
     {"a\x1a", "b\n"},
     {"a\x1a"
      "b/3+"}},
    {"ctrl-z alone", {"\x1a"}, {}},
    {"two ctrl-z at end", {"\x1a\x1a"}, {"\x1a/1"}},
    {"seven characters fit", {"1234567\n"}, {"1234567/7+"}},
    {"eight are too long", {"12345678\n"}, {"1234567/8+"}},
    {"too long across pieces", {"12345", "6789", "0\nx"}, {"1234567/10+", "x/1"}},
    {"return counted only when kept", {"1234567\r\n"}, {"1234567/7+"}},
    {"return that is kept counts", {"1234567\r\r\n"}, {"1234567/8+"}},
};

INSTANTIATE_TEST_SUITE_P(Reader, ReaderCases, testing::ValuesIn(readerCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "ctrl-z alone" becomes "ctrl_z_alone". Names must still differ after
                           // the replacement.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(ScriptReader, FirstCharacterIsTheLinesFirstByteEvenWhenDropped) {
  int sockets[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets));
  const char text[] = "\r\n#x\n\x1a\n";
  // Seven bytes leave out the literal's own NUL.
  ASSERT_EQ(7, ::write(sockets[1], text, 7));
  ::close(sockets[1]);
  ScriptReader reader(sockets[0]);
  char kept[128];
  ScriptReader::Line line;
  std::vector<int> firsts;
  while (reader.readLine(kept, sizeof kept, &line)) firsts.push_back(line.first);
  // The first line is empty once its return is dropped, yet still reports '\r'. The ctrl-z has a
  // feed after it, so it starts a third line instead of ending the input.
  EXPECT_EQ((std::vector<int>{'\r', '#', 0x1A}), firsts);
}

TEST(ScriptReader, LongLineSpanningManyBlocksIsSkippedToItsFeed) {
  std::string huge(200000, 'x');
  std::vector<std::string> pieces;
  // SOCK_SEQPACKET caps a message at the socket buffer; feed it in slices.
  for (size_t at = 0; at < huge.size(); at += 50000) pieces.push_back(huge.substr(at, 50000));
  pieces.push_back("\r\nnext\n");
  int sockets[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets));
  // A child does the writing because 200,000 bytes may not fit in the socket buffer, and a write
  // with nobody reading would then block. The parent closes its copy of the sending end, or the
  // reader would never see end of file.
  pid_t writer = ::fork();
  if (writer == 0) {
    for (const std::string& piece : pieces)
      if (::write(sockets[1], piece.data(), piece.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(sockets[1]);
  ScriptReader reader(sockets[0]);
  char text[128];
  ScriptReader::Line line;
  ASSERT_TRUE(reader.readLine(text, sizeof text, &line));
  EXPECT_EQ(std::string(127, 'x'), text);
  // The full length counts the skipped characters too, but not the return dropped before the feed.
  EXPECT_EQ(200000u, line.length);
  EXPECT_TRUE(line.tooLong);
  ASSERT_TRUE(reader.readLine(text, sizeof text, &line));
  EXPECT_STREQ("next", text);
  EXPECT_EQ('n', line.first);
  EXPECT_FALSE(reader.readLine(text, sizeof text, &line));
  EXPECT_FALSE(reader.failed());
}

}  // namespace
