// A movie opened from raw bytes through our FFmpeg wrapper, as a digitalvideo
// device opens the file it is given: the video stream's first frames decoded
// and written as YUV4MPEG2, the sound read at its start, middle and end.
// Nothing may crash, hang or read out of range; a refusal or a failure gets
// a text that fits the 128-byte buffer; the codecs are named and the
// sound's depth is one a sample can have.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frame_output.h"
#include "movie_sound.h"
#include "scratch_folder.h"
#include "video_track.h"

namespace {

using namespace mdm;

void checkText(const std::string& detail) {
  if (detail.empty() || detail.size() > 127) std::abort();
}

// Enough to reach past a first key frame, few enough to stay quick.
constexpr int kFrames = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  static const std::shared_ptr<const Ffmpeg> ff = loadFfmpeg(why);
  if (!ff) std::abort();
  const std::string path = fuzz::scratchFolder() + "/movie";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  Failure failure;
  std::unique_ptr<VideoTrack> track = VideoTrack::open(ff, path, failure);
  if (!track) {
    checkText(failure.detail);
    return 0;
  }
  const MovieInfo& info = track->info();
  if (info.width < 1 || info.width > kMaxExtent || info.height < 1 || info.height > kMaxExtent ||
      info.rate.num < 1 || info.rate.den < 1 || info.codec.empty())
    std::abort();
  std::unique_ptr<FrameOutput> out =
      makeY4mOutput(ff, fuzz::scratchFolder() + "/frames.y4m", info.rate, info.aspect);
  AVFrame* frame = ff->util->av_frame_alloc();
  std::string detail;
  for (int64_t start : {int64_t{0}, info.frames / 2}) {
    if (track->seekTo(start, detail) != Err::Ok) {
      checkText(detail);
      continue;
    }
    for (int i = 0; i < kFrames; ++i) {
      int64_t index = 0;
      bool end = false;
      detail.clear();
      if (track->next(frame, index, end, detail) != Err::Ok || end) break;
      if (frame->width != info.width || frame->height != info.height) break;
      if (out->present(*frame, detail) != Err::Ok) checkText(detail);
    }
  }
  ff->util->av_frame_free(&frame);

  std::unique_ptr<MovieSound> sound = MovieSound::open(
      ff, path, track->origin(), static_cast<double>(info.lengthMs) / 1000, failure);
  if (!sound) {
    if (failure.error != Err::Ok) checkText(failure.detail);
    return 0;
  }
  // The depth a container states is taken only within 1..32.
  if (sound->codec().empty() || sound->bits() < 1 || sound->bits() > 32) std::abort();
  std::vector<int16_t> block(size_t{sound->format().channels} * 1024);
  const uint64_t frames = sound->frames();
  for (uint64_t at : {uint64_t{0}, frames / 2, frames > 0 ? frames - 1 : 0}) {
    detail.clear();
    if (!sound->read(at, block, detail)) checkText(detail);
  }
  return 0;
}
