#include "audio/xing_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mdm {
namespace {

std::vector<uint8_t> be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// A first frame as encoders write it: the frame header, empty side info, the
// Xing tag with `flags` and its fields, and a LAME tag with `delay` and
// `padding` when `lame` is set.
std::vector<uint8_t> xingFrame(uint8_t versionLayer, uint8_t mode, size_t sideInfo, const char* tag,
                               uint32_t flags, uint32_t frames, uint32_t bytes, bool lame,
                               int delay = 0, int padding = 0) {
  std::vector<uint8_t> f{0xFF, versionLayer, 0x90, mode};
  f.resize(4 + sideInfo);
  f.insert(f.end(), tag, tag + 4);
  for (uint32_t v : {flags, frames, bytes}) {
    const auto b = be32(v);
    f.insert(f.end(), b.begin(), b.end());
  }
  if (flags & 4) f.resize(f.size() + 100);
  if (flags & 8) f.resize(f.size() + 4);
  if (lame) {
    const std::string name = "LAME3.100";
    f.insert(f.end(), name.begin(), name.end());
    f.resize(f.size() + 12);
    f.push_back(static_cast<uint8_t>(delay >> 4));
    f.push_back(static_cast<uint8_t>((delay & 0xF) << 4 | padding >> 8));
    f.push_back(static_cast<uint8_t>(padding & 0xFF));
  }
  f.resize(f.size() + 20);
  return f;
}

TEST(XingHeader, GivesTheLengthOnlyWhereTheHeaderHoldsItAndTheStreamDoesToo) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    uint64_t streamBytes;
    std::optional<uint64_t> length;  // none: counted frame by frame
  };
  // MPEG 1 (0xFB) and 2 (0xF3) layer III; mode 0xC0 is mono. A padding
  // shorter than the decoder's delay of 529 samples cuts that much.
  const std::vector<Case> cases{
      {"LAME, MPEG 1 stereo", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true, 576, 1206),
       117863, 281 * 1152 - 576 - 1206},
      {"LAME, MPEG 1 mono", xingFrame(0xFB, 0xC4, 17, "Xing", 0x3, 100, 5000, true, 576, 100), 6000,
       100 * 1152 - 576 - 529},
      {"LAME, MPEG 2 stereo", xingFrame(0xF3, 0x64, 17, "Xing", 0x7, 40, 4000, true, 1105, 30),
       4000, 40 * 576 - 1105 - 529},
      {"no LAME tag", xingFrame(0xFB, 0x64, 32, "Xing", 0x3, 10, 4000, false), 4000, 11520},
      {"no frame count", xingFrame(0xFB, 0x64, 32, "Xing", 0x2, 0, 4000, true), 4000, {}},
      {"no byte count", xingFrame(0xFB, 0x64, 32, "Xing", 0x1, 10, 0, true), 4000, {}},
      {"a cut stream", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true), 60000, {}},
      // Counts that disagree (frames of 24 to 1441 bytes are all layer III
      // has): a damaged header, which would promise days or cut it short.
      {"more frames than the bytes hold",
       xingFrame(0xFB, 0x64, 32, "Info", 0xF, 0xFFFFFF, 33017, true, 576, 1206),
       33017,
       {}},
      {"fewer frames than the bytes hold",
       xingFrame(0xFB, 0x64, 32, "Info", 0xF, 1, 33017, true, 576, 1206),
       33017,
       {}},
      {"the smallest frames", xingFrame(0xF3, 0x64, 17, "Xing", 0x3, 100, 2400, false), 2400,
       57600},
      {"the largest frames", xingFrame(0xFB, 0x64, 32, "Xing", 0x3, 100, 144100, false), 144100,
       115200},
      {"the tag where mono puts it", xingFrame(0xFB, 0x64, 17, "Xing", 0x3, 10, 40, false), 40, {}},
      {"no tag", xingFrame(0xFB, 0x64, 32, "VBRI", 0x3, 10, 40, false), 40, {}},
      {"layer II", xingFrame(0xFD, 0x64, 32, "Xing", 0x3, 10, 40, false), 40, {}},
      {"reserved version", xingFrame(0xEB, 0x64, 32, "Xing", 0x3, 10, 40, false), 40, {}},
      {"no frame", {0x49, 0x44, 0x33, 0x04, 0, 0, 0, 0, 0, 0}, 40, {}},
      {"a few bytes", {0xFF, 0xFB, 0x90}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<XingHeader> h = readXingHeader(c.frame, 0, c.streamBytes);
    ASSERT_EQ(h.has_value(), c.length.has_value());
    if (h) {
      EXPECT_EQ(h->length(), *c.length);
    }
  }
  // The stream's bytes are counted from the frame, past the tags ahead of it.
  const auto frame = xingFrame(0xFB, 0x64, 32, "Info", 0x3, 10, 1000, false);
  EXPECT_TRUE(readXingHeader(frame, 500, 1500));
  EXPECT_FALSE(readXingHeader(frame, 501, 1500));
}

// A header that counts fewer frames than its stream holds, past the room of
// the tags at a stream's end, is not to be read: libmpg123 would stop at it.
TEST(XingHeader, OneThatCountsLessThanTheStreamHoldsIsToldApart) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    uint64_t streamBytes;
    bool undercounts;
  };
  const std::vector<Case> cases{
      {"an encoder's", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true), 117863, false},
      {"an ID3v1 tag after", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true),
       117863 + 128, false},
      {"tags after, as far as they go", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true),
       117863 + 8192, false},
      {"a byte more", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true), 117863 + 8193,
       true},
      {"one frame of its bytes", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 1, 417, true), 33017, true},
      {"one frame of the stream's bytes", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 1, 33017, true),
       33017, true},
      {"few bytes", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 78, 5000, true), 33017, true},
      {"frames only", xingFrame(0xFB, 0x64, 32, "Xing", 0x1, 1, 0, false), 33017, true},
      {"bytes only", xingFrame(0xFB, 0x64, 32, "Xing", 0x2, 1000, 0, false), 33017, true},
      {"no counts", xingFrame(0xFB, 0x64, 32, "Xing", 0x0, 0, 0, false), 33017, false},
      {"more frames than the bytes hold",
       xingFrame(0xFB, 0x64, 32, "Info", 0xF, 0xFFFFFF, 33017, true), 33017, false},
      {"a cut stream", xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true), 60000, false},
      {"no tag", xingFrame(0xFB, 0x64, 32, "VBRI", 0x3, 1, 417, false), 33017, false},
      {"a few bytes", {0xFF, 0xFB, 0x90}, 33017, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(undercountingXingHeader(c.frame, 0, c.streamBytes).has_value(), c.undercounts);
  }
  // What it says of the frame: its samples, and the LAME tag's delay.
  const auto h = undercountingXingHeader(
      xingFrame(0xF3, 0x64, 17, "Xing", 0x7, 1, 417, true, 1105, 30), 100, 33017);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->samplesPerFrame, 576u);
  EXPECT_EQ(h->delay, 1105);
  EXPECT_EQ(h->frameOffset, 100u);
  EXPECT_FALSE(undercountingXingHeader(xingFrame(0xFB, 0x64, 32, "Info", 0xF, 281, 117863, true),
                                       500, 117863 + 500));
}

TEST(XingHeader, AnID3v2TagAheadIsSkippedWholeWithItsFooter) {
  struct Case {
    std::vector<uint8_t> head;
    uint64_t size;
  };
  const std::vector<Case> cases{
      {{'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x01, 0x7F}, 10 + 255},
      {{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0x01, 0x00}, 10 + 128 + 10},
      {{'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x80, 0x00}, 0},  // not synchsafe
      {{'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x01}, 0},        // cut short
      {{0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(id3v2Size(c.head), c.size);
}

}  // namespace
}  // namespace mdm
