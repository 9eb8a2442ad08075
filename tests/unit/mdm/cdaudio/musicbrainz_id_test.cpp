// The MusicBrainz disc ID of a table of contents. Each row says by hand what
// a drive's libdiscid is given for that disc (first and last track, the
// lead-out's offset, then the tracks'), and the ID: MusicBrainz's published
// example, and the rest worked out with MusicBrainz's algorithm (SHA-1 of the
// numbers in hex, in base 64 with ._- for +/=). libdiscid itself, linked
// here, must give the same ID for the row's numbers.
#include "musicbrainz_id.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "disc/cue_sheet.h"
#include "process.hpp"

namespace mdm {
namespace {

struct MusicbrainzCase {
  const char* name;
  std::vector<uint32_t> starts;  // absolute frames, tracks from `firstNumber` on
  std::vector<uint8_t> data;     // the numbers of the data tracks
  uint32_t leadOut;
  int first, last;
  std::vector<int> offsets;  // the lead-out, then tracks first..last
  const char* id;
  uint8_t firstNumber = 1;
};

const MusicbrainzCase kCases[] = {
    {"PublishedExample",
     {150, 15363, 32314, 46592, 63414, 80489},
     {},
     95462,
     1,
     6,
     {95462, 150, 15363, 32314, 46592, 63414, 80489},
     "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"},
    // An enhanced CD: the data track of the second session is left out and
    // the audio ends 11400 frames before it.
    {"EnhancedCd",
     {150, 10000, 20000, 41400},
     {4},
     60000,
     1,
     3,
     {30000, 150, 10000, 20000},
     "r8BQzxM8KuFFdwPQ_izpS8tSZvI-"},
    // A data track too close for a session gap: the audio ends where it starts.
    {"EnhancedImageWithoutGap",
     {150, 10000, 20000, 30000},
     {4},
     48600,
     1,
     3,
     {30000, 150, 10000, 20000},
     "r8BQzxM8KuFFdwPQ_izpS8tSZvI-"},
    // A data track first (mixed mode) counts like any other.
    {"DataTrackFirst",
     {150, 20000},
     {1},
     40000,
     1,
     2,
     {40000, 150, 20000},
     "wX5ILo8wYx9JWq9Po6Gw2uSPICI-"},
    {"FirstTrackTwo",
     {150, 10000},
     {},
     30000,
     2,
     3,
     {30000, 150, 10000},
     "veDXL_BBsAvAwNBTbAFiV1HMlP8-",
     2},
};

Toc table(const MusicbrainzCase& c) {
  Toc toc;
  uint8_t n = c.firstNumber;
  for (uint32_t start : c.starts) {
    TrackEntry t{n, start, 0, {}};
    for (uint8_t d : c.data) {
      if (d == n) t.control = kControlData;
    }
    toc.tracks.push_back(t);
    ++n;
  }
  toc.leadOut = c.leadOut;
  return toc;
}

class MusicbrainzId : public ::testing::TestWithParam<MusicbrainzCase> {};

TEST_P(MusicbrainzId, IsTheDatabasesId) {
  std::string id, detail;
  ASSERT_EQ(musicbrainzId(table(GetParam()), id, detail), Err::Ok) << detail;
  EXPECT_EQ(id, GetParam().id);
}

TEST_P(MusicbrainzId, IsLibdiscidsOwnForTheRowsNumbers) {
  const MusicbrainzCase& c = GetParam();
  std::array<int, 100> offsets{};
  offsets[0] = c.offsets[0];
  for (size_t i = 1; i < c.offsets.size(); ++i) offsets[c.first + i - 1] = c.offsets[i];
  DiscId* disc = discid_new();
  ASSERT_TRUE(discid_put(disc, c.first, c.last, offsets.data()));
  EXPECT_EQ(std::string(discid_get_id(disc)), c.id);
  discid_free(disc);
}

INSTANTIATE_TEST_SUITE_P(Tables, MusicbrainzId, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An enhanced CD's image as mmpm2.ini(5) says to write it: the session gap
// laid out as the data track's PREGAP. Its ID is the one of the audio alone:
// tracks at 150 and 225 and the lead-out at 300.
TEST(MusicbrainzIdImages, AnEnhancedCdImageLeavesItsDataSessionOut) {
  support::TempDir dir;
  support::writeFile(dir.path() / "a.bin", std::string(150 * 2352, '\0'));
  support::writeFile(dir.path() / "data.bin", std::string(10 * 2352, '\0'));
  const std::string sheet =
      "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\nFILE \"data.bin\" BINARY\n"
      "  TRACK 03 MODE1/2352\n    PREGAP 02:32:00\n    INDEX 01 00:00:00\n";
  Disc disc;
  std::string detail;
  ASSERT_TRUE(readCueSheet((dir.path() / "disc.cue").string(), sheet, disc, detail)) << detail;
  Toc toc;
  ASSERT_EQ(makeToc(disc.table, toc), Err::Ok);
  ASSERT_EQ(toc.tracks.back().start, 150u + 150u + 11400u);
  std::string id;
  ASSERT_EQ(musicbrainzId(toc, id, detail), Err::Ok) << detail;
  EXPECT_EQ(id, "9rX8ENxM5qZtjjgCE_Uu0r8n46E-");
}

// An image may last far longer than a disc; libdiscid refuses it, and says why.
TEST(MusicbrainzIdLimits, ADiscTooLongForLibdiscidIsRefusedWithItsReason) {
  Toc toc;
  toc.tracks.push_back(TrackEntry{1, 150, 0, {}});
  toc.leadOut = 500000;
  std::string id, detail;
  EXPECT_EQ(musicbrainzId(toc, id, detail), Err::NotAvailable);
  EXPECT_EQ(detail, "libdiscid refuses the table of contents: Disc too long.");
  EXPECT_EQ(id, "");
}

}  // namespace
}  // namespace mdm
