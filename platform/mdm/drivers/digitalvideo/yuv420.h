// A frame's picture as 8-bit 4:2:0 planes, the form both a YUV4MPEG2 file and
// a window's texture take: the frame's own planes when it is in that form,
// else converted by swscale into a buffer of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lazy_ffmpeg.h"

namespace mdm {

class Yuv420 {
 public:
  explicit Yuv420(std::shared_ptr<const Ffmpeg> ff) : ff_(std::move(ff)) {}
  ~Yuv420();
  Yuv420(const Yuv420&) = delete;
  Yuv420& operator=(const Yuv420&) = delete;

  // Points planes and strides at `frame`'s picture; false when it cannot be
  // converted. `fullRangeToo` takes a full-range frame (yuvj420p) as it is.
  bool take(const AVFrame& frame, bool fullRangeToo);
  // Whether the last frame was converted (a converted one is limited range).
  bool converted() const { return converted_; }

  const uint8_t* planes[3] = {};
  int strides[3] = {};

 private:
  std::shared_ptr<const Ffmpeg> ff_;
  SwsContext* scale_ = nullptr;
  std::vector<uint8_t> picture_;
  bool converted_ = false;
};

}  // namespace mdm
