/*
 * Checks how messages that name files are kept within kDetailRoom bytes. DetailText joins fixed
 * words, names and a line number; placedText builds the common form of a problem followed by its
 * place. When room is short the names give way first, shortened in the middle as elideMiddle does,
 * and the words are cut only when they alone are too long.
 */
#include "detail_text.h"

#include <gtest/gtest.h>

namespace mdm {
namespace {

const std::string kMusic =
    "/home/me/Music/CD images/A very long album title (Deluxe Edition)/Album.cue";

TEST(DetailText, FitsUnchangedWhenThereIsRoom) {
  EXPECT_EQ(placedText("mastervolume must be 0 to 100", "/etc/mmpm2.ini", 5),
            "mastervolume must be 0 to 100 (/etc/mmpm2.ini, line 5).");
  EXPECT_EQ(placedText("no such file", "a.cue"), "no such file (a.cue).");
}

TEST(DetailText, LongNamesLoseTheirMiddleNeverTheProblem) {
  const std::string ini = "/home/someone/with/a/rather/deep/folder/.config/mmpm2/mmpm2.ini";
  // Unshortened this would be 191 bytes: 53 of words and line number, 75 and 63 of names.
  const std::string text = DetailText()
                               .text("cannot open '")
                               .name(kMusic)
                               .text("': no such file or directory (")
                               .name(ini)
                               .line(2)
                               .text(").")
                               .str();
  EXPECT_LE(text.size(), kDetailRoom) << text;
  // Searching backwards from position 0 can match only there, so this tests the prefix.
  EXPECT_EQ(text.rfind("cannot open '", 0), 0u) << text;
  EXPECT_NE(text.find("': no such file or directory ("), std::string::npos) << text;
  EXPECT_NE(text.find("/home/me/Music/…/Album.cue'"), std::string::npos) << text;
  EXPECT_NE(text.find("mmpm2.ini, line 2)."), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), ").");
}

struct ElideCase {
  std::string_view name;
  size_t room;
  std::string_view expected;
};

TEST(DetailText, ElidesAtFolderBoundaries) {
  // Room is counted in bytes, and the ellipsis takes three. Keeping /home/me/Music/ needs 15 + 3 +
  // 10 = 28, which fits 30 but not 26, so another folder goes. At 12 not even the whole file name
  // fits with a leading slash, and the cut falls inside names: 3 + 3 + 6.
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
  // Each room is shorter than the name, so every pass has to cut; 0xC3 is the first byte of both ä
  // and ö.
  for (size_t room = 4; room < name.size(); ++room) {
    const std::string out = elideMiddle(name, room);
    ASSERT_LE(out.size(), room);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      const auto c = static_cast<unsigned char>(out[i]);
      if (c == 0xC3) {
        ASSERT_EQ(static_cast<unsigned char>(out[i + 1]) & 0xC0, 0x80) << out;
      }
    }
    const auto last = static_cast<unsigned char>(out.back());
    EXPECT_NE(last, 0xC3) << out;
  }
}

// The words fill the whole room, so nothing of the name is left.
TEST(DetailText, WordsAloneTooLongAreCutAtTheEnd) {
  const std::string words(200, 'w');
  EXPECT_EQ(DetailText().text(words).name("x").str(), std::string(kDetailRoom, 'w'));
}

}  // namespace
}  // namespace mdm
