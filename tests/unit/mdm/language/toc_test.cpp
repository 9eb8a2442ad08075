/*
 * Checks the path of a table of contents from raw drive data to the records handed to callers.
 * makeToc validates a RawToc, whose starts are LSNs, and turns it into a Toc of absolute frames,
 * 150 higher. Toc then finds tracks by number or frame, and writeTocRecords writes it out in media
 * time, 40 units a frame, with each ISRC split by packIsrc.
 */
#include "language/toc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace mdm {
namespace {

TEST(Isrc, PacksCountryOwnerAndSerial) {
  struct Case {
    std::string isrc;
    uint16_t country;
    uint32_t owner;
    uint32_t serial;
  };
  // The first letter goes into the lowest byte: "GB" is 0x4247 and "AYE" is 0x455941. The serial
  // is the last seven digits read as one number, so 65 and 00123 give 6500123. Lower case is
  // raised and hyphens between the groups are skipped; a code that breaks any rule leaves all
  // three fields zero, never a part of them.
  const uint16_t gb = 'G' | 'B' << 8;
  const uint32_t aye = 'A' | 'Y' << 8 | 'E' << 16;
  const std::vector<Case> cases{
      {"GB-AYE-65-00123", gb, aye, 6500123},
      {"GBAYE6500123", gb, aye, 6500123},
      {"gbaye6500123", gb, aye, 6500123},
      {"US-S1Z-99-99999", 'U' | 'S' << 8, 'S' | '1' << 8 | 'Z' << 16, 9999999},
      {"ZZ0000000000", 'Z' | 'Z' << 8, '0' | '0' << 8 | '0' << 16, 0},
      {"", 0, 0, 0},
      {"GBAYE650012", 0, 0, 0},    // one digit short
      {"GBAYE65001234", 0, 0, 0},  // one too many
      {"1BAYE6500123", 0, 0, 0},   // country must be letters
      {"GBA-E6500123", 0, 0, 0},   // a hyphen is no owner character
      {"GBAYE65A0123", 0, 0, 0},   // serial must be digits
      {"GB AYE6500123", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const IsrcFields f = packIsrc(c.isrc);
    EXPECT_EQ(f.country, c.country) << c.isrc;
    EXPECT_EQ(f.owner, c.owner) << c.isrc;
    EXPECT_EQ(f.serial, c.serial) << c.isrc;
  }
}

Toc sample() {
  Toc toc;
  toc.tracks = {
      {1, 150, kControlCopyPermitted, "GB-AYE-65-00123"},
      {2, 20775, kControlPreEmphasis | kControlFourChannel, ""},
      {3, 274500, kControlData, ""},
  };
  toc.leadOut = 283500;
  return toc;
}

TEST(TocRecords, HoldAbsoluteMediaTimeControlAndIsrc) {
  std::array<MCI_TOC_REC, 99> recs;
  // The 0xAB fill makes untouched records recognizable later on.
  std::memset(recs.data(), 0xAB, sizeof recs);
  // Three tracks and the end record.
  ASSERT_EQ(writeTocRecords(sample(), recs), 4u);

  // The + makes a plain value of each field. EXPECT_EQ binds its arguments to references, which
  // packed fields do not allow, and a byte would otherwise be printed as a character.
  EXPECT_EQ(+recs[0].TrackNum, 1);
  EXPECT_EQ(+recs[0].ulStartAddr, 6000u);  // LSN 0: two seconds in
  EXPECT_EQ(+recs[0].ulEndAddr, 20775u * 40);
  EXPECT_EQ(+recs[0].Control, kControlCopyPermitted);
  EXPECT_EQ(+recs[0].usCountry, 'G' | 'B' << 8);
  EXPECT_EQ(+recs[0].ulOwner, static_cast<uint32_t>('A' | 'Y' << 8 | 'E' << 16));
  EXPECT_EQ(+recs[0].ulSerialNum, 6500123u);

  EXPECT_EQ(+recs[1].ulStartAddr, +recs[0].ulEndAddr);  // a track ends where the next starts
  EXPECT_EQ(+recs[1].Control, kControlPreEmphasis | kControlFourChannel);
  EXPECT_EQ(+recs[1].usCountry, 0);
  EXPECT_EQ(+recs[1].ulSerialNum, 0u);

  EXPECT_EQ(+recs[2].Control, kControlData);
  EXPECT_EQ(+recs[2].ulEndAddr, 283500u * 40);  // the last one at the lead-out

  MCI_TOC_REC zero;
  std::memset(&zero, 0, sizeof zero);
  // The end record must be zero in every byte, not just in its track number.
  EXPECT_EQ(std::memcmp(&recs[3], &zero, sizeof zero), 0);
  const auto* rest = reinterpret_cast<const unsigned char*>(&recs[4]);
  EXPECT_EQ(rest[0], 0xAB) << "nothing is written past the end record";
}

TEST(TocRecords, FillOnlyTheRoomGiven) {
  // Room for: fewer records than tracks, exactly the tracks, the tracks and the end record.
  for (size_t room : {1u, 3u, 4u}) {
    // One record more than the span covers, as a guard against writing too far.
    std::vector<MCI_TOC_REC> recs(room + 1);
    std::memset(recs.data(), 0xAB, recs.size() * sizeof(MCI_TOC_REC));
    EXPECT_EQ(writeTocRecords(sample(), std::span(recs.data(), room)), room);
    EXPECT_EQ(+recs[room].TrackNum, 0xAB) << "room " << room;
    // With room for 1 or 3 the last record written is that track; only with 4 does the end record,
    // numbered 0, fit.
    EXPECT_EQ(+recs[room - 1].TrackNum, room == 4 ? 0 : room);
  }
}

// Only the first number is given, and later tracks count up from it. `starts` and `leadOut` are
// LSNs, so 0 means frame 150.
RawToc table(int first, std::vector<int32_t> starts, int32_t leadOut) {
  RawToc raw;
  raw.first = first;
  for (int32_t lsn : starts) raw.tracks.push_back({lsn, 0, ""});
  raw.leadOut = leadOut;
  return raw;
}

TEST(Toc, TakesOnlyTablesThatCanBePlayed) {
  struct Case {
    std::string what;
    RawToc raw;
    bool taken;
  };
  // Frame 23860:55:57, media time 0xFFFFFFF0.
  const int32_t lastLeadOut = kMaxFrame - kPregapFrames;
  // Two tracks may share a start, but none may go backwards. The last row's lead-out is frame
  // 110,000,150, whose media time of 4,400,006,000 would wrap in 32 bits to 105,038,704 and look
  // plausible, so the limit has to be checked before multiplying.
  const std::vector<Case> cases{
      {"two tracks", table(1, {0, 300}, 900), true},
      {"numbered from 5", table(5, {0}, 900), true},
      {"track 99 last", table(99, {0}, 900), true},
      {"two tracks at one place", table(1, {0, 0}, 900), true},
      {"lead-out at 100:00:00, past a CD", table(1, {0}, 100 * 60 * 75 - 150), true},
      {"lead-out at the last frame media time holds", table(1, {0}, lastLeadOut), true},
      {"no tracks", table(1, {}, 900), false},
      {"numbered from 0", table(0, {0}, 900), false},
      {"past track 99", table(99, {0, 300}, 900), false},
      {"negative LSN", table(1, {-1}, 900), false},
      {"starts out of order", table(1, {300, 299}, 900), false},
      {"start past the lead-out", table(1, {901}, 900), false},
      {"lead-out past what media time holds", table(1, {0}, lastLeadOut + 1), false},
      {"lead-out whose media time wraps", table(1, {0}, 110'000'000), false},
  };
  for (const auto& c : cases) {
    Toc toc;
    // A leftover track shows that makeToc replaces old content on success and empties the Toc on
    // failure.
    toc.tracks.push_back({});
    const Err e = makeToc(c.raw, toc);
    EXPECT_EQ(e, c.taken ? Err::Ok : Err::DeviceNotReady) << c.what;
    if (!c.taken) {
      EXPECT_TRUE(toc.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(toc.tracks.size(), c.raw.tracks.size()) << c.what;
    EXPECT_EQ(toc.firstTrack(), static_cast<uint32_t>(c.raw.first)) << c.what;
    EXPECT_EQ(toc.tracks.back().start, lsnToFrame(c.raw.tracks.back().lsn)) << c.what;
    EXPECT_EQ(toc.leadOut, lsnToFrame(c.raw.leadOut)) << c.what;
  }
}

TEST(Toc, FindsTracksByFrame) {
  const Toc toc = sample();
  EXPECT_EQ(toc.trackAt(0)->number, 1);  // before the first start
  // A track lasts until the frame before the next start, 20775. The lead-out itself still counts
  // to the last track, and only an empty table yields no track.
  EXPECT_EQ(toc.trackAt(20774)->number, 1);
  EXPECT_EQ(toc.trackAt(20775)->number, 2);
  EXPECT_EQ(toc.trackAt(283500)->number, 3);
  EXPECT_EQ(toc.track(4), nullptr);
  EXPECT_EQ(Toc{}.trackAt(150), nullptr);
}

}  // namespace
}  // namespace mdm
