#include "xing_header.h"

#include <algorithm>
#include <cstring>

namespace mdm {
namespace {

uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The Xing frame at the start of `frame`, its counts as written and `flags`
// saying which it has; none where there is no such frame.
std::optional<XingHeader> parseXingFrame(std::span<const uint8_t> frame, uint64_t offset,
                                         uint32_t& flags) {
  if (frame.size() < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (frame[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const int layer = (frame[1] >> 1) & 3;    // 1: layer III
  const int bitrate = frame[2] >> 4;
  const int rate = (frame[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3) return std::nullopt;
  const bool mono = (frame[3] >> 6) == 3;
  const bool mpeg1 = version == 3;
  const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  size_t at = 4 + sideInfo;
  if (frame.size() < at + 8) return std::nullopt;
  if (std::memcmp(frame.data() + at, "Xing", 4) != 0 &&
      std::memcmp(frame.data() + at, "Info", 4) != 0)
    return std::nullopt;
  flags = be32(frame, at + 4);
  at += 8;
  XingHeader h;
  h.frameOffset = offset;
  h.samplesPerFrame = mpeg1 ? 1152 : 576;
  // Each field is there only when its flag says so.
  for (uint64_t* count : {&h.frames, &h.bytes}) {
    if ((flags & (count == &h.frames ? 1 : 2)) == 0) continue;
    if (frame.size() < at + 4) return std::nullopt;
    *count = be32(frame, at);
    at += 4;
  }
  if (flags & 4) at += 100;  // the seek table
  if (flags & 8) at += 4;    // the quality
  // The LAME tag: a 9-byte encoder name, then delay and padding, 12 bits
  // each, 21 bytes on.
  if (frame.size() >= at + 24 && (std::memcmp(frame.data() + at, "LAME", 4) == 0 ||
                                  std::memcmp(frame.data() + at, "Lavc", 4) == 0 ||
                                  std::memcmp(frame.data() + at, "Lavf", 4) == 0)) {
    const uint8_t* d = frame.data() + at + 21;
    h.delay = static_cast<int32_t>(d[0] << 4 | d[1] >> 4);
    h.padding = static_cast<int32_t>((d[1] & 0x0F) << 8 | d[2]);
  }
  return h;
}

}  // namespace

uint64_t XingHeader::length() const {
  const uint64_t total = frames * samplesPerFrame;
  if (delay < 0 || padding < 0) return total;  // no gapless cut is known
  // The end moves as far as the decoder's delay, which a shorter padding
  // cannot hold.
  const uint64_t cut = static_cast<uint64_t>(delay) +
                       std::max<uint64_t>(static_cast<uint64_t>(padding), kMpegDecoderDelay);
  return total > cut ? total - cut : 0;
}

uint64_t id3v2Size(std::span<const uint8_t> head) {
  if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) return 0;
  uint64_t size = 0;
  for (size_t i = 6; i < 10; ++i) {
    if (head[i] & 0x80) return 0;  // not a synchsafe size: no tag
    size = size << 7 | head[i];
  }
  const bool footer = (head[5] & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

std::optional<XingHeader> readXingHeader(std::span<const uint8_t> frame, uint64_t offset,
                                         uint64_t streamBytes) {
  uint32_t flags = 0;
  std::optional<XingHeader> h = parseXingFrame(frame, offset, flags);
  // Both counts, or the file is counted frame by frame.
  if (!h || (flags & 3) != 3) return std::nullopt;
  if (h->bytes == 0 || offset + h->bytes > streamBytes) return std::nullopt;
  // Counts that no layer III stream has (frames of 24 to 1441 bytes) are a
  // damaged header, which would cut the sound short or promise more.
  if (h->frames * 24 > h->bytes || h->frames * 1441 < h->bytes) return std::nullopt;
  return h;
}

std::optional<XingHeader> undercountingXingHeader(std::span<const uint8_t> frame, uint64_t offset,
                                                  uint64_t streamBytes) {
  uint32_t flags = 0;
  std::optional<XingHeader> h = parseXingFrame(frame, offset, flags);
  if (!h) return std::nullopt;
  // What follows an encoder's last frame: an ID3v1 tag, and the small APE
  // or Lyrics3 tags that taggers append.
  constexpr uint64_t kTagsAtTheEnd = 8 * 1024;
  const uint64_t rest = streamBytes > offset ? streamBytes - offset : 0;
  const bool frames = (flags & 1) != 0;
  const bool bytes = (flags & 2) != 0;
  if ((frames && h->frames * 1441 + kTagsAtTheEnd < rest) ||
      (bytes && h->bytes + kTagsAtTheEnd < rest) ||
      (frames && bytes && h->frames * 1441 < h->bytes))
    return h;
  return std::nullopt;
}

}  // namespace mdm
