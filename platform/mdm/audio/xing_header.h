// The length an encoder writes at the start of MPEG audio: the Xing (or
// Info) frame's frame and byte counts, and the LAME tag's encoder delay and
// padding. It lets an open know the exact length from a few hundred bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mdm {

// Samples an MPEG audio decoder's sound lags its input (libmpg123's and
// ffmpeg's alike), which a gapless decode skips with the encoder's delay.
inline constexpr uint64_t kMpegDecoderDelay = 529;

struct XingHeader {
  uint64_t frameOffset = 0;  // where the Xing frame starts, from the stream's start
  uint64_t frames = 0;       // MPEG frames of sound, the Xing frame not counted
  uint64_t bytes = 0;        // of the stream, from the Xing frame on
  uint32_t samplesPerFrame = 0;
  int32_t delay = -1;  // from the LAME tag; -1 without one
  int32_t padding = -1;
  // Sample frames the stream decodes to, the encoder's delay and padding cut.
  uint64_t length() const;
};

// The bytes an ID3v2 tag at the start of `head` (its first 10 bytes at least)
// takes, footer included; 0 when it has none.
uint64_t id3v2Size(std::span<const uint8_t> head);

// The Xing frame at the start of `frame`, found `offset` bytes into a stream
// of `streamBytes`. None when there is no such frame, it lacks its frame or
// byte count, or the stream is shorter than it says (a cut file).
std::optional<XingHeader> readXingHeader(std::span<const uint8_t> frame, uint64_t offset,
                                         uint64_t streamBytes);

// The Xing frame at the start of `frame` when it counts fewer frames than the
// stream holds, by more than the tags at a stream's end take: a damaged
// header, at whose count libmpg123 would stop.
std::optional<XingHeader> undercountingXingHeader(std::span<const uint8_t> frame, uint64_t offset,
                                                  uint64_t streamBytes);

}  // namespace mdm
