/*
 * Checks how a message built from fixed words and file names is made to fit a limit counted in
 * bytes. DetailText chains words, names and a line number, and str() gives the fitted text;
 * placedText wraps one problem and its place the same way. Names give way first, through the
 * shortening that elideMiddle is tested for on its own, and words are cut only when they alone are
 * too long. renamed then works on a finished text, so it has to recognise a name that was already
 * shortened.
 */
#include "language/detail_text.h"

#include <gtest/gtest.h>

namespace mdm {
namespace {

const std::string kMusic =
    "/home/me/Music/CD images/A very long album title (Deluxe Edition)/Album.cue";

// Without a line number the ", line N" part is left out altogether.
TEST(DetailText, FitsUnchangedWhenThereIsRoom) {
  EXPECT_EQ(placedText("mastervolume must be 0 to 100", "/etc/mmpm2.ini", 5),
            "mastervolume must be 0 to 100 (/etc/mmpm2.ini, line 5).");
  EXPECT_EQ(placedText("no such file", "a.cue"), "no such file (a.cue).");
}

TEST(DetailText, LongNamesLoseTheirMiddleNeverTheProblem) {
  // The words and line number take 53 bytes and the two names 75 and 63, 191 in all, so at 127
  // bytes the names must share 74.
  const std::string ini = "/home/someone/with/a/rather/deep/folder/.config/mmpm2/mmpm2.ini";
  const std::string text = DetailText()
                               .text("cannot open '")
                               .name(kMusic)
                               .text("': no such file or directory (")
                               .name(ini)
                               .line(2)
                               .text(").")
                               .str();
  EXPECT_LE(text.size(), kDetailRoom) << text;
  // rfind from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(text.rfind("cannot open '", 0), 0u) << text;
  EXPECT_NE(text.find("': no such file or directory ("), std::string::npos) << text;
  EXPECT_NE(text.find("/home/me/Music/…/Album.cue'"), std::string::npos) << text;
  EXPECT_NE(text.find("mmpm2.ini, line 2)."), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), ").");
}

// At the edge of the 128-byte buffer: a text of 127 bytes is kept whole;
// one byte more and the file name loses its middle, the problem and the
// line never.
TEST(DetailText, ElidesFromTheFirstByteTooMany) {
  const std::string problem = "mastervolume must be between 0 and 100, not 101";
  // The frame as it stands around an empty name; it serves only to count bytes.
  const std::string place = " (, line 2).";
  struct Case {
    size_t total;  // of the text whole
    bool elided;
  };
  const Case cases[] = {{126, false}, {127, false}, {128, true}, {129, true}, {300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // The words take 47 bytes and the frame 12, so a total of 127 leaves a name of 68. The name's
    // fixed ends take 19 of those, so a total below 78 would wrap the unsigned count.
    const size_t nameSize = c.total - problem.size() - place.size();
    const std::string name = "/home/me/" + std::string(nameSize - 19, 'f') + "/mmpm2.ini";
    ASSERT_EQ(name.size(), nameSize);
    const std::string text = placedText(problem, name, 2);
    EXPECT_LE(text.size(), kDetailRoom) << text;
    EXPECT_EQ(text.find("…") != std::string::npos, c.elided) << text;
    EXPECT_TRUE(text.starts_with(problem + " (/home/me/")) << text;
    EXPECT_TRUE(text.ends_with("/mmpm2.ini, line 2).")) << text;
    if (!c.elided) {
      EXPECT_EQ(text, problem + " (" + name + ", line 2).");
    }
  }
}

// The texts of a device named in the file, with the user's own long names:
// both names shrink, the problem stays.
TEST(DetailText, DeviceAndFileBothLongFitTogether) {
  const std::string ini = "/home/someone/with/a/rather/deep/folder/.config/mmpm2/mmpm2.ini";
  const std::string text = DetailText()
                               .text("libcdio cannot open '")
                               .name(kMusic)
                               .text("' as a CD drive or disc image (")
                               .name(ini)
                               .line(3)
                               .text(").")
                               .str();
  EXPECT_LE(text.size(), kDetailRoom) << text;
  EXPECT_TRUE(text.starts_with("libcdio cannot open '/home/")) << text;
  EXPECT_NE(text.find("/Album.cue' as a CD drive or disc image (/home/"), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("/mmpm2.ini, line 3).")) << text;
}

// Room is in bytes, and the ellipsis alone takes three of them in UTF-8.
struct ElideCase {
  std::string_view name;
  size_t room;
  std::string_view expected;
};

TEST(DetailText, ElidesAtFolderBoundaries) {
  // The name has 34 bytes. Keeping three folders gives 28, which fits 30 but not 26, so there one
  // more folder goes, giving 22. In 12 bytes not even "/…/Album.cue" (14) fits, so the cut falls
  // inside the parts: 3 bytes, the ellipsis, 6 bytes.
  const ElideCase cases[] = {
      {"/home/me/Music/CD images/Album.cue", 40, "/home/me/Music/CD images/Album.cue"},
      {"/home/me/Music/CD images/Album.cue", 30, "/home/me/Music/…/Album.cue"},
      {"/home/me/Music/CD images/Album.cue", 26, "/home/me/…/Album.cue"},
      {"/home/me/Music/CD images/Album.cue", 12, "/ho…um.cue"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "ab…vwxyz"},
  };
  for (const auto& c : cases) {
    const std::string out = elideMiddle(c.name, c.room);
    EXPECT_EQ(out, c.expected) << c.name << " in " << c.room;
    EXPECT_LE(out.size(), c.room);
  }
}

TEST(DetailText, NeverSplitsAUtf8Sequence) {
  const std::string name = "/tmp/ääääääääääääääääääääääää/ööööööööööööööö.cue";
  // Four is the least room that holds the ellipsis and one byte more.
  for (size_t room = 4; room < name.size(); ++room) {
    const std::string out = elideMiddle(name, room);
    ASSERT_LE(out.size(), room);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      // Where char is signed, the byte would be negative and never equal 0xC3, the lead byte of
      // both ä and ö.
      const auto c = static_cast<unsigned char>(out[i]);
      if (c == 0xC3) {
        ASSERT_EQ(static_cast<unsigned char>(out[i + 1]) & 0xC0, 0x80) << out;
      }
    }
    // The loop stops one byte early because it looks at pairs, so a lead byte left at the very end
    // is caught here.
    const auto last = static_cast<unsigned char>(out.back());
    EXPECT_NE(last, 0xC3) << out;
  }
}

TEST(DetailText, WordsAloneTooLongAreCutAtTheEnd) {
  // The words use up all the room, so nothing of the name "x" appears.
  const std::string words(200, 'w');
  EXPECT_EQ(DetailText().text(words).name("x").str(), std::string(kDetailRoom, 'w'));
}

// A name put in place of another in a finished text: found whole or as the
// text shortened it, and shortened in its turn where it does not fit.
TEST(DetailText, RenamesANameWholeOrShortened) {
  const std::string host = "/srv/drives/c/" + std::string(100, 'y') + "/BIGBEN.WAV";
  // Joined by hand, so it keeps the whole name although its 144 bytes are over the limit.
  const std::string shortText = "Cannot open " + host + ": gone.";
  const std::string longText = DetailText().text("Cannot open ").name(host).text(": gone.").str();
  // Were the name still whole here, the cases with longText would not test finding a shortened
  // one.
  ASSERT_EQ(longText.find(host), std::string::npos) << "the text shortened it";
  const std::string written = "C:\\" + std::string(100, 'y') + "\\BIGBEN.WAV";
  struct Case {
    std::string text, from, to, want;
  };
  // The new name written takes 114 bytes and the words 19, 133 together, so it must come out as if
  // the text had been built with it. A name that does not occur, or an empty one, leaves the text
  // unchanged, even one over the limit.
  const std::vector<Case> cases{
      {shortText, host, "C:\\BIGBEN.WAV", "Cannot open C:\\BIGBEN.WAV: gone."},
      {longText, host, "C:\\BIGBEN.WAV", "Cannot open C:\\BIGBEN.WAV: gone."},
      {"in " + host.substr(0, 40) + " and " + host.substr(0, 40), host.substr(0, 40), "x",
       "in x and x"},
      {"Cannot open /a.wav: gone.", host, "C:\\A.WAV", "Cannot open /a.wav: gone."},
      {longText, host, written,
       DetailText().text("Cannot open ").name(written).text(": gone.").str()},
      {"a " + host, "", "x", "a " + host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(renamed(c.text, c.from, c.to), c.want);
  }
  EXPECT_LE(renamed(longText, host, written).size(), kDetailRoom);
}

}  // namespace
}  // namespace mdm
