// The freedb/CDDB disc ID, worked by hand for each table: digit sums of the
// tracks' start seconds (from 00:00:00, so the first track starts at 2 s),
// the length in seconds from the first track to the lead-out, the count.
#include "disc_identity.h"

#include <gtest/gtest.h>

#include <vector>

namespace mdm {
namespace {

struct IdentityCase {
  const char* name;
  std::vector<uint32_t> starts;  // absolute frames
  uint8_t dataTrack;             // its number, or 0
  uint32_t leadOut;
  const char* id;
};

constexpr uint32_t s(uint32_t seconds) { return seconds * 75; }

const IdentityCase kCases[] = {
    // 2 -> 2; 62 - 2 = 60 = 0x3c; one track.
    {"OneMinute", {s(2)}, 0, s(62), "02003c01"},
    // 2, 202 (4), 402 (6): 12 = 0x0c; 602 - 2 = 600 = 0x258. The data track
    // counts like any other.
    {"DataTrackLast", {s(2), s(202), s(402)}, 3, s(602), "0c025803"},
    // Frames within a second are dropped: 2 s 74 f is 2, 119 s 1 f is 119
    // (11); 2 + 11 = 13 = 0x0d; 300 - 2 = 298 = 0x12a.
    {"PartSeconds", {s(2) + 74, s(119) + 1}, 0, s(300) + 74, "0d012a02"},
    // Eighty minutes, past what a 74-minute disc holds: 2 (2), 3002 (5),
    // 4501 (10): 17 = 0x11; 4802 - 2 = 4800 = 0x12c0.
    {"EightyMinutes", {s(2), s(3002), s(4501)}, 0, s(4802), "1112c003"},
    // A first track after a hidden one: 32 (5), 1000 (1): 6; 1500 - 32 =
    // 1468 = 0x5bc.
    {"LateFirstTrack", {s(32), s(1000)}, 0, s(1500), "0605bc02"},
};

Toc table(const IdentityCase& c) {
  Toc toc;
  uint8_t n = 1;
  for (uint32_t start : c.starts) {
    TrackEntry t;
    t.number = n;
    t.start = start;
    if (n == c.dataTrack) t.control = kControlData;
    toc.tracks.push_back(t);
    ++n;
  }
  toc.leadOut = c.leadOut;
  return toc;
}

class DiscIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(DiscIdentity, IsTheDatabasesId) {
  EXPECT_EQ(freedbDiscIdText(table(GetParam())), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Tables, DiscIdentity, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ninety-nine tracks a second apart from 2 s: digit sums 2..100 add up past
// 255, which the top byte takes modulo 255.
TEST(DiscIdentityLimits, DigitSumsWrapAt255) {
  Toc toc;
  uint32_t sums = 0;
  for (uint8_t n = 1; n <= 99; ++n) {
    const uint32_t second = n + 1u;
    toc.tracks.push_back(TrackEntry{n, s(second), 0, {}});
    for (uint32_t v = second; v > 0; v /= 10) sums += v % 10;
  }
  toc.leadOut = s(200);
  EXPECT_EQ(sums, 900u);  // 900 % 255 = 135 = 0x87
  EXPECT_EQ(freedbDiscIdText(toc), "8700c663");
}

}  // namespace
}  // namespace mdm
