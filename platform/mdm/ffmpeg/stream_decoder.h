// One stream of a movie demuxed and decoded: a seek goes to the key frame at
// or before a time, through the picture's index where the picture has one
// (Matroska indexes nothing else), else the stream's own or, without any
// (MPEG-PS), the demuxer's bisection by time stamps. Packets of the other streams are skipped, or
// read only for their times when the caller watches the whole file: where its data ends, and damage
// the demuxer skips.
#pragma once

#include <memory>
#include <string>

#include "movie_input.h"

namespace mdm {

class StreamDecoder {
 public:
  enum class Others : uint8_t { Skip, Watch };
  // The best stream of `type`; null with the failure when there is none or
  // its codec is not installed.
  static std::unique_ptr<StreamDecoder> open(std::unique_ptr<MovieInput> input, AVMediaType type,
                                             Failure& failure, Others others = Others::Skip);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // The next decoded frame, into `frame`: Ok, or Ok with `end` at the end of
  // the stream, or FileReadFailed with the text in `detail` for damage. Data
  // the decoder refuses is damage at its time, and with Others::Watch, data
  // the demuxer cannot read; the frames before it still come first, and
  // nothing after it until the next seek. Sound the decoder refuses after a
  // seek, before its first frame, is the seek's cut through a frame (packets
  // of MPEG-PS do not start with one), not damage.
  Err next(AVFrame* frame, bool& end, std::string& detail);
  // To the key frame at or before `timestamp` (in the stream's time base).
  bool seek(int64_t timestamp);
  // A seek that lands past its target is stepped back from, in growing
  // steps, at most this many seconds; further back, the stream is decoded
  // from its start.
  static constexpr int64_t kLongestStepBack = 64;
  // The time (stream time base) of the damage next() reported, or
  // AV_NOPTS_VALUE when it has none.
  int64_t damageTime() const { return damageAt_; }
  // With Others::Watch, after next() has reached the end: where the file's
  // data ended, the latest end of a packet of any stream read since the last
  // seek, in AV_TIME_BASE units; AV_NOPTS_VALUE when that is unknown.
  int64_t dataEnd() const { return endKnown_ ? dataEnd_ : AV_NOPTS_VALUE; }

  AVStream* stream() const { return stream_; }
  AVCodecContext* codec() const { return codec_; }
  MovieInput& input() const { return *input_; }
  const Ffmpeg& ff() const { return input_->ff(); }

 private:
  explicit StreamDecoder(std::unique_ptr<MovieInput> input) : input_(std::move(input)) {}
  // No more packets: the decoder gives up what it holds.
  void drain();
  // Damage at `timestamp`: the decoder gives up what it holds, then the error.
  void damage(int64_t timestamp, std::string detail);
  void watch(const AVPacket& packet);
  // The stream whose index a seek goes through.
  AVStream* indexed() const;

  std::unique_ptr<MovieInput> input_;
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool draining_ = false;
  bool damaged_ = false;
  std::string damageDetail_;
  int64_t damageAt_ = AV_NOPTS_VALUE;
  int64_t lastTime_ = AV_NOPTS_VALUE;  // of the last packet sent
  int64_t readTo_ = AV_NOPTS_VALUE;    // the latest end of a packet sent
  int64_t dataEnd_ = AV_NOPTS_VALUE;
  bool watchOthers_ = false;
  bool endKnown_ = true;
  int settling_ = 0;  // refusals still taken for a seek's cut
};

}  // namespace mdm
