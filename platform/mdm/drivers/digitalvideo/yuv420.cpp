#include "yuv420.h"

namespace mdm {

Yuv420::~Yuv420() {
  if (scale_ != nullptr) ff_->scale->sws_freeContext(scale_);
}

bool Yuv420::take(const AVFrame& frame, bool fullRangeToo) {
  converted_ = !(frame.format == AV_PIX_FMT_YUV420P ||
                 (fullRangeToo && frame.format == AV_PIX_FMT_YUVJ420P));
  if (!converted_) {
    for (int i = 0; i < 3; ++i) {
      planes[i] = frame.data[i];
      strides[i] = frame.linesize[i];
    }
    return true;
  }
  const int w = frame.width;
  const int h = frame.height;
  scale_ =
      ff_->scale->sws_getCachedContext(scale_, w, h, static_cast<AVPixelFormat>(frame.format), w, h,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // swscale's vector code stores whole blocks past a row's last pixel, so
  // rows are padded to kAlign and the picture ends in a block of slack: a
  // width of an odd size wrote past the buffer.
  constexpr int kAlign = 64;
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  const int ys = (w + kAlign - 1) / kAlign * kAlign;
  const int cs = (cw + kAlign - 1) / kAlign * kAlign;
  picture_.resize(static_cast<size_t>(ys) * h + 2 * static_cast<size_t>(cs) * ch + kAlign);
  uint8_t* dst[4] = {picture_.data(), picture_.data() + ptrdiff_t{ys} * h,
                     picture_.data() + ptrdiff_t{ys} * h + ptrdiff_t{cs} * ch, nullptr};
  int dstStrides[4] = {ys, cs, cs, 0};
  if (scale_ == nullptr ||
      ff_->scale->sws_scale(scale_, frame.data, frame.linesize, 0, h, dst, dstStrides) != h) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    planes[i] = dst[i];
    strides[i] = dstStrides[i];
  }
  return true;
}

}  // namespace mdm
