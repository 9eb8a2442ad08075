/*
 * Checks the conversion between frame counts and the text of the four time formats, in both
 * directions. Frames run at 75 a second and count from 00:00:00, so the first track starts at 150;
 * a media time unit is a fortieth of a frame. Track-relative positions need the table of contents,
 * while lengths do not. Fixed tables pin down the writing and the reading, and a last test sends
 * every frame of the disc through both.
 */
#include "language/time_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mdm {
namespace {

// Three tracks: 1 at 00:02:00, 2 at 04:37:00, 3 at 61:00:00; lead-out 63:00:00.
Toc threeTracks() {
  // Starts are absolute frames: 04:37:00 is (4 * 60 + 37) * 75 = 20775.
  Toc toc;
  toc.tracks = {{1, 150, 0, ""}, {2, 20775, 0, ""}, {3, 274500, kControlData, ""}};
  toc.leadOut = 283500;
  return toc;
}

std::string position(TimeFormat f, uint32_t frame) {
  Reply r;
  EXPECT_TRUE(appendPosition(r, f, frame, threeTracks()));
  return std::string(r.view());
}

// A length belongs to no track, so no table is passed and Tmsf gives only minutes, seconds and
// frames.
std::string length(TimeFormat f, uint32_t frames) {
  Reply r;
  EXPECT_TRUE(appendLength(r, f, frames));
  return std::string(r.view());
}

TEST(TimeFormat, WritesPositionsAndLengths) {
  using enum TimeFormat;
  EXPECT_EQ(position(Msf, 150), "00:02:00");
  EXPECT_EQ(position(Msf, 274500 + 74), "61:00:74");
  EXPECT_EQ(position(Tmsf, 150), "01:00:00:00");
  EXPECT_EQ(position(Tmsf, 20775 + 75 * 61 + 3), "02:01:01:03");
  EXPECT_EQ(position(Tmsf, 283500), "03:02:00:00");  // the lead-out counts to the last track
  EXPECT_EQ(position(Milliseconds, 150), "2000");
  // 151 frames are 2013.33 milliseconds, and writing rounds down. Reading has to round up to get
  // back to 151.
  EXPECT_EQ(position(Milliseconds, 151), "2013");
  EXPECT_EQ(position(Mmtime, 150), "6000");
  EXPECT_EQ(length(Tmsf, 75 * 60 * 99 + 75 * 59 + 74), "99:59:74");
  EXPECT_EQ(length(Msf, 75 * 60 * 100), "100:00:00");  // minutes past 99 in full
  EXPECT_EQ(length(Msf, kMaxFrame), "23860:55:57");
  EXPECT_EQ(length(Milliseconds, 283350), "3778000");
  EXPECT_EQ(length(Mmtime, 1), "40");
  EXPECT_EQ(length(Msf, 0), "00:00:00");
}

struct ParseCase {
  TimeFormat format;
  std::string text;
  Err error;
  uint32_t frame;
};

TEST(TimeFormat, ReadsPositions) {
  using enum TimeFormat;
  // Fields left out at the end count as zero, so "5:3" is 5 * 4500 + 3 * 75 = 22725. Text of the
  // wrong shape, including too many digits in a field, gives BadTimeFormat; a well-formed value
  // that is too large, or a track not on the disc, gives OutOfRange. A Tmsf offset is not held to
  // its track: "3:120:00:00" gives 814500, far past the lead-out at 283500.
  const std::vector<ParseCase> cases{
      {Msf, "00:02:00", Err::Ok, 150},
      {Msf, "61:00:74", Err::Ok, 274574},
      {Msf, "5", Err::Ok, 22500},
      {Msf, "5:3", Err::Ok, 22725},
      {Msf, "99:59:74", Err::Ok, 449999},
      {Msf, "100:00:00", Err::Ok, 450000},       // discs may be longer than a CD
      {Msf, "23860:55:57", Err::Ok, 107374182},  // the last frame media time holds
      {Msf, "23860:55:58", Err::OutOfRange, 0},
      {Msf, "00:60:00", Err::OutOfRange, 0},
      {Msf, "00:00:75", Err::OutOfRange, 0},
      {Msf, "00000:00:00", Err::Ok, 0},
      {Msf, "000000:00:00", Err::BadTimeFormat, 0},
      {Msf, "00:000:00", Err::Ok, 0},
      {Msf, "00:0000:00", Err::BadTimeFormat, 0},
      {Msf, "00:02:00:00", Err::BadTimeFormat, 0},
      {Msf, "00::00", Err::BadTimeFormat, 0},
      {Msf, "00:02:", Err::BadTimeFormat, 0},
      {Msf, "-1", Err::BadTimeFormat, 0},
      {Msf, "", Err::BadTimeFormat, 0},
      {Tmsf, "2", Err::Ok, 20775},
      {Tmsf, "02:01:01:03", Err::Ok, 20775 + 75 * 61 + 3},
      {Tmsf, "0:00:00:00", Err::OutOfRange, 0},
      {Tmsf, "4", Err::OutOfRange, 0},
      {Tmsf, "1:00:60:00", Err::OutOfRange, 0},
      {Tmsf, "1:0:0:0:0", Err::BadTimeFormat, 0},
      {Tmsf, "3:120:00:00", Err::Ok, 274500 + 75 * 60 * 120},
      {Milliseconds, "2000", Err::Ok, 150},
      {Milliseconds, "2001", Err::Ok, 151},  // between frames: the later one
      {Milliseconds, "0", Err::Ok, 0},
      {Milliseconds, "4294967295", Err::Ok, 322122548},
      {Milliseconds, "4294967296", Err::OutOfRange, 0},
      {Milliseconds, "00:02:00", Err::BadTimeFormat, 0},
      {Milliseconds, "2s", Err::BadTimeFormat, 0},
      {Mmtime, "6000", Err::Ok, 150},
      {Mmtime, "6001", Err::Ok, 151},
      {Mmtime, "+6000", Err::BadTimeFormat, 0},
  };
  const Toc toc = threeTracks();
  for (const auto& c : cases) {
    uint32_t frame = 0;
    const Err e = parsePosition(c.text, c.format, toc, frame);
    EXPECT_EQ(e, c.error) << timeFormatName(c.format) << " " << c.text;
    // `frame` is compared only after success; its value after an error is left open.
    if (c.error == Err::Ok) {
      EXPECT_EQ(frame, c.frame) << timeFormatName(c.format) << " " << c.text;
    }
  }
}

// Whatever the device writes, it must read back as the same frame, or a
// script that seeks to a reported position lands somewhere else.
TEST(TimeFormat, EveryWrittenPositionReadsBack) {
  const Toc toc = threeTracks();
  for (auto f : {TimeFormat::Milliseconds, TimeFormat::Msf, TimeFormat::Tmsf, TimeFormat::Mmtime}) {
    // Starts at the first track's start, since a Tmsf offset cannot go below zero, and includes
    // the lead-out. The ASSERTs stop at the first mismatch instead of reporting up to 283351
    // frames per format.
    for (uint32_t frame = 150; frame <= toc.leadOut; ++frame) {
      Reply r;
      ASSERT_TRUE(appendPosition(r, f, frame, toc));
      uint32_t back = 0;
      ASSERT_EQ(parsePosition(r.view(), f, toc, back), Err::Ok) << r.view();
      ASSERT_EQ(back, frame) << timeFormatName(f) << " " << r.view();
    }
  }
}

}  // namespace
}  // namespace mdm
