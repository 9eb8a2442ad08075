// A disc's text as cue sheets and cdrdao .toc files write it. Every image is
// the same two tracks of one raw file, so the table of contents must come out
// the same whatever text lies around it. The text is listed as
// "TRACK FIELD: TEXT" lines, track 0 being the disc's.
#include "disc/disc_text.h"

#include <gtest/gtest.h>

#include <string>

#include "disc/cdrdao_toc.h"
#include "disc/cue_sheet.h"
#include "process.hpp"

namespace mdm {
namespace {

// The extension of image picks the parser in read(), and name becomes the test's suffix, so within
// one table names must be unique and use only characters GoogleTest accepts.
struct TextCase {
  const char* name;
  std::string image;  // disc.cue or disc.toc
  std::string text;
  std::string want;  // the text lines; for a refusal, its detail with @ for the image
};

std::string cue(const std::string& disc, const std::string& one, const std::string& two) {
  return disc + "FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n" + one +
         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" + two + "    INDEX 01 00:01:00\n";
}

std::string toc(const std::string& disc, const std::string& one, const std::string& two) {
  return "CD_DA\n" + disc + "TRACK AUDIO\n" + one + "FILE \"d.bin\" 0 00:01:00\nTRACK AUDIO\n" +
         two + "FILE \"d.bin\" 00:01:00 00:01:00\n";
}

std::string block(const std::string& items, int language = 0) {
  return "CD_TEXT {\n  LANGUAGE " + std::to_string(language) + " {\n" + items + "  }\n}\n";
}

// Must stand above kRead, whose initialiser uses it: globals in one source file are initialised in
// the order they are defined.
const std::string kLong(400, 'x');

// The wanted lines follow the order of lines(), by track and then title, performer, songwriter,
// whatever order the image uses. The language cases fix the choice of block: the one mapped to EN
// or 9, otherwise block 0. In TocMapToEnglish the track has no map of its own and still follows
// the disc's, giving "One" and not "Eins".
const TextCase kRead[] = {
    {"CueDiscAndTracks", "disc.cue",
     cue("PERFORMER \"The Band\"\nTITLE \"The Album\"\nSONGWRITER \"Someone\"\n",
         "    TITLE \"First\"\n    PERFORMER \"Guest\"\n", "    title \"Second\"\n"),
     "0 title: The Album\n0 performer: The Band\n0 songwriter: Someone\n"
     "1 title: First\n1 performer: Guest\n2 title: Second\n"},
    {"CueWithoutText", "disc.cue", cue("REM GENRE Rock\n", "", ""), ""},
    // Unquoted, quotes inside, a quote never closed: the rest of the line.
    {"CueQuotesAsRippersWriteThem", "disc.cue",
     cue("TITLE Live at the \"Hall\"  \n", "\tTITLE\t\"Say \"Hi\"\"\n", "    TITLE \"Open\n"),
     "0 title: Live at the \"Hall\"\n1 title: Say \"Hi\"\n2 title: Open\n"},
    {"CueLatin1", "disc.cue", cue("TITLE \"Caf\xe9\"\n", "", ""), "0 title: Caf\xc3\xa9\n"},
    {"CueUtf8", "disc.cue", cue("TITLE \"Caf\xc3\xa9 \xe2\x82\xac\"\n", "", ""),
     "0 title: Caf\xc3\xa9 \xe2\x82\xac\n"},
    {"CueUtf8WithBom", "disc.cue", "\xef\xbb\xbf" + cue("TITLE \"\xe2\x82\xac\"\n", "", ""),
     "0 title: \xe2\x82\xac\n"},
    // One invalid sequence makes the whole sheet ISO 8859-1.
    {"CueUtf8SaveOneTitle", "disc.cue", cue("TITLE \"Caf\xc3\xa9\"\n", "    TITLE \"x\xff\"\n", ""),
     "0 title: Caf\xc3\x83\xc2\xa9\n1 title: x\xc3\xbf\n"},
    {"CueOverlongTitle", "disc.cue", cue("TITLE \"" + kLong + "\"\n", "", ""),
     "0 title: " + kLong + "\n"},
    {"TocDiscAndTracks", "disc.toc",
     toc("// the album\n" + block("    TITLE \"The Album\"\n    PERFORMER \"The Band\"\n"),
         block("    TITLE \"First\"\n    SONGWRITER \"Someone\"\n"), block("TITLE \"Second\"")),
     "0 title: The Album\n0 performer: The Band\n1 title: First\n1 songwriter: Someone\n"
     "2 title: Second\n"},
    // The .toc's escapes undone, then ISO 8859-1.
    {"TocEscapes", "disc.toc", toc(block("TITLE \"Say \\\"Hi\\\" \\\\ \\351t\\351\\7\"\n"), "", ""),
     "0 title: Say \"Hi\" \\ \xc3\xa9t\xc3\xa9\x07\n"},
    // Items a device does not report, strings or bytes, are read and left.
    {"TocOtherItems", "disc.toc",
     toc(block("MESSAGE \"m\" GENRE { 0, 28, 0 } DISC_ID \"x\" UNKNOWN \"y\" TITLE \"T\"\n"), "",
         ""),
     "0 title: T\n"},
    {"TocMapToEnglish", "disc.toc",
     toc("CD_TEXT {\n  LANGUAGE_MAP { 0 : 8  1:EN }\n  LANGUAGE 0 { TITLE \"Das Album\" }\n"
         "  LANGUAGE 1 { TITLE \"The Album\" }\n}\n",
         "CD_TEXT { LANGUAGE 0 { TITLE \"Eins\" } LANGUAGE 1 { TITLE \"One\" } }\n", ""),
     "0 title: The Album\n1 title: One\n"},
    {"TocMapByNumber", "disc.toc",
     toc("CD_TEXT {\n  LANGUAGE_MAP {\n    0: 8\n    1 :9\n  }\n  LANGUAGE 1 { TITLE \"E\" }\n}\n",
         "", ""),
     "0 title: E\n"},
    {"TocMapWithoutEnglish", "disc.toc",
     toc("CD_TEXT { LANGUAGE_MAP { 0 : 8 1 : DE } LANGUAGE 0 { TITLE \"Das Album\" } }\n", "", ""),
     "0 title: Das Album\n"},
    {"TocOnlyASecondLanguage", "disc.toc", toc(block("TITLE \"Zwei\"", 1), "", ""), ""},
    // Character code 0x80 in the size information: MS-JIS.
    {"TocMsJis", "disc.toc", toc(block("SIZE_INFO { 128, 0, 2 }\nTITLE \"\\202\\240\"\n"), "", ""),
     "0 title: \xe3\x81\x82\n"},
};

const TextCase kRefused[] = {
    {"CueNulInTitle", "disc.cue", cue(std::string("TITLE \"a\0b\"\n", 12), "", ""),
     "the line holds a NUL byte; this is not a cue sheet (@, line 1)."},
    {"TocNulEscape", "disc.toc", toc(block("TITLE \"a\\000b\"\n"), "", ""),
     "a string holds a NUL byte (\\000) (@, line 4)."},
    // The escaped quote leaves the string open to the end of the file.
    {"TocEscapeLeftOpen", "disc.toc", "CD_DA\nCD_TEXT { LANGUAGE 0 { TITLE \"a\\\" } }\n",
     "a string has no closing quotation mark (@, line 2)."},
    {"TocItemWithoutString", "disc.toc", toc(block("TITLE\n"), "", ""),
     "the CD_TEXT item \"TITLE\" needs a string (@, line 5)."},
    {"TocItemOutsideLanguage", "disc.toc", toc("CD_TEXT { TITLE \"x\" }\n", "", ""),
     "unexpected \"TITLE\" in CD_TEXT; LANGUAGE_MAP or LANGUAGE (@, line 2)."},
    {"TocBlockNumber", "disc.toc", toc(block("", 8), "", ""),
     "LANGUAGE needs a block number from 0 to 7 (@, line 3)."},
    {"TocMapHalfAPair", "disc.toc", toc("CD_TEXT { LANGUAGE_MAP { 0 : EN 1 } }\n", "", ""),
     "LANGUAGE_MAP needs pairs of a block 0 to 7 and a language, as 0 : EN (@, line 2)."},
    {"TocByteTooLarge", "disc.toc", toc(block("SIZE_INFO { 0, 256 }\n"), "", ""),
     "the CD_TEXT item \"SIZE_INFO\" needs bytes from 0 to 255, as { 0, 1, 2 } (@, line 4)."},
    {"TocBlockNotClosed", "disc.toc", "CD_DA\nCD_TEXT {\n  LANGUAGE 0 { TITLE \"x\" }\n",
     "the CD_TEXT block has no closing } (@, line 2)."},
};

// Empty fields leave no line, so an image without text yields an empty string.
std::string lines(const DiscText& text) {
  // Indexed by the TextField value, so the names must keep the enum's order and cover all
  // kTextFields of them.
  constexpr const char* kNames[] = {"title", "performer", "songwriter"};
  std::string out;
  for (uint32_t track = 0; track <= 2; ++track) {
    for (size_t f = 0; f < kTextFields; ++f) {
      const std::string_view value = text.get(track, static_cast<TextField>(f));
      if (!value.empty())
        out += std::to_string(track) + " " + kNames[f] + ": " + std::string(value) + "\n";
    }
  }
  return out;
}

// Only the raw file is written to disk; the sheet goes to the parser as a string, with the path it
// would have. The path is handed back because refusals quote it.
bool read(const support::TempDir& dir, const TextCase& c, Disc& disc, std::string& detail,
          std::string& path) {
  // 150 sectors of 2352 bytes are two seconds at 75 a second, enough for both tracks.
  support::writeFile(dir.path() / "d.bin", std::string(150 * 2352, '\0'));
  path = (dir.path() / c.image).string();
  return c.image.ends_with(".cue") ? readCueSheet(path, c.text, disc, detail)
                                   : readCdrdaoToc(path, c.text, disc, detail);
}

// Reading and refusing need separate fixtures, because a TEST_P body runs for every parameter of
// its fixture.
class DiscTextRead : public ::testing::TestWithParam<TextCase> {};

TEST_P(DiscTextRead, KeepsTheTextBesideTheSameTable) {
  support::TempDir dir;
  Disc disc;
  std::string detail, path;
  ASSERT_TRUE(read(dir, GetParam(), disc, detail, path)) << detail;
  EXPECT_EQ(lines(disc.text), GetParam().want);
  ASSERT_EQ(disc.table.tracks.size(), 2u);
  EXPECT_EQ(disc.table.tracks[0].lsn, 0);
  // The second track starts at 00:01:00, one second or 75 frames in.
  EXPECT_EQ(disc.table.tracks[1].lsn, 75);
  EXPECT_EQ(disc.table.leadOut, 150);
}

// The generator replaces the numeric suffix, so a failure ends in /CueLatin1, for example, instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Images, DiscTextRead, ::testing::ValuesIn(kRead),
                         [](const auto& info) { return std::string(info.param.name); });

class DiscTextRefused : public ::testing::TestWithParam<TextCase> {};

TEST_P(DiscTextRefused, SaysWhereAndWhy) {
  support::TempDir dir;
  Disc disc;
  std::string detail, path;
  ASSERT_FALSE(read(dir, GetParam(), disc, detail, path));
  std::string want = GetParam().want;
  // The temporary directory is known only at run time. Every refusal must hold an @: without one,
  // find() returns npos and replace() throws.
  want.replace(want.find('@'), 1, path);
  EXPECT_EQ(detail, want);
}

INSTANTIATE_TEST_SUITE_P(Images, DiscTextRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiscTextUtf8, TellsValidFromInvalid) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},
      {"\xe2\x82x", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(validUtf8(text), valid) << support::visible(text);
    // Invalid text is converted as a whole, including any sequences in it that were valid:
    // "\xe2\x82x" becomes three characters, one for each byte.
    EXPECT_EQ(asUtf8(text), valid ? text : latin1ToUtf8(text));
  }
}

}  // namespace
}  // namespace mdm
