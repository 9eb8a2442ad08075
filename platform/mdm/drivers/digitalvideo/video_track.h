// The movie's video stream as numbered frames: frame N is the one whose
// time is N frame times after the first picture's, at the stream's own frame
// rate (for a variable rate, its average).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stream_decoder.h"

namespace mdm {

struct MovieInfo {
  int width = 0;
  int height = 0;
  AVRational rate{0, 1};    // frames per second
  AVRational aspect{0, 1};  // the stream's sample aspect ratio, 0:1 if unknown
  int64_t frames = 0;       // length in frames
  uint64_t lengthMs = 0;
  std::string codec;  // as FFmpeg names it
};

// Sizes past this, or a frame rate outside (0, kMaxFrameRate], are refused.
inline constexpr int kMaxExtent = 16384;
inline constexpr int kMaxFrameRate = 1000;

class VideoTrack {
 public:
  static std::unique_ptr<VideoTrack> open(std::shared_ptr<const Ffmpeg> ff, const std::string& path,
                                          Failure& failure);
  ~VideoTrack();
  VideoTrack(const VideoTrack&) = delete;
  VideoTrack& operator=(const VideoTrack&) = delete;

  const MovieInfo& info() const { return info_; }
  const Ffmpeg& ff() const { return decoder_->ff(); }
  const std::string& path() const { return decoder_->input().path(); }
  // Readies frame `index` to come next, decoding from the key frame before it.
  Err seekTo(int64_t index, std::string& detail);
  // The next frame into `frame`, and its number; `end` after the last.
  // Damage is FileReadFailed: data the decoder refuses, a picture it had to
  // patch up, or a file whose data ends well before the length its container
  // states (cut short). The frames before it come first.
  Err next(AVFrame* frame, int64_t& index, bool& end, std::string& detail);
  // The frame at which the damage seekTo() or next() reported lies.
  int64_t damagedAt() const { return damagedAt_; }
  // The time of frame 0 in seconds, which the sound's sample 0 stands for.
  double origin() const {
    return static_cast<double>(start_) * av_q2d(decoder_->stream()->time_base);
  }
  // The frame's number from its time stamp.
  int64_t indexOf(const AVFrame* frame) const;

 private:
  explicit VideoTrack(std::unique_ptr<StreamDecoder> decoder);
  int64_t timestampOf(int64_t index) const;
  int64_t indexAt(int64_t timestamp) const;
  // Decodes on to the first frame numbered `index` or later, held in pending_.
  Err decodeTo(int64_t index, bool& overshot, std::string& detail);
  // The decoder's next frame, its damage placed; a seek must follow damage.
  Err decode(AVFrame* frame, bool& end, std::string& detail);
  void seek(int64_t timestamp);
  Err damaged(int64_t index);
  // The frame at `micros` (AV_TIME_BASE units) of the file's clock.
  int64_t indexAtMicros(int64_t micros) const;
  bool endsEarly() const;
  // Decodes the first picture, which a play from the start shows first, and
  // learns its lead from it.
  void decodeFirst();
  // The number of frames, from the last ones decoded; 0 when none decodes.
  int64_t countFrames(int64_t estimate);

  std::unique_ptr<StreamDecoder> decoder_;
  MovieInfo info_;
  int64_t start_ = 0;  // the stream's first time stamp
  // How much later than start_ the first picture is stamped: a decoder that
  // holds a picture back stamps each with the time of the packet after it.
  int64_t lead_ = 0;
  int64_t nextIndex_ = 0;  // of the frame next() gives
  AVFrame* pending_ = nullptr;
  bool hasPending_ = false;
  int64_t damagedAt_ = 0;
  int64_t lastDecoded_ = -1;  // the number of the last frame decoded since the seek
};

}  // namespace mdm
