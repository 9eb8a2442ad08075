// The sample format the player takes for what an FFmpeg decoder gives: as
// deep as the decoder's samples, 8-bit widened to 16, 64-bit integers and
// doubles narrowed to 32-bit and float.
#pragma once

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "audio/sample_source.h"

namespace mdm {

inline SampleFormat playedFormat(AVSampleFormat decoded) {
  switch (decoded) {
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
      return SampleFormat::S32;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
      return SampleFormat::Float;
    default:
      return SampleFormat::S16;
  }
}

}  // namespace mdm
