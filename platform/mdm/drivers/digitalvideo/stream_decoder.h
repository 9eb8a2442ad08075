// One stream of a movie demuxed and decoded: packets of the other streams
// are skipped, a seek goes to the key frame at or before a time.
#pragma once

#include <memory>
#include <string>

#include "movie_input.h"

namespace mdm {

class StreamDecoder {
 public:
  // The best stream of `type`; null with the failure when there is none or
  // its codec is not installed.
  static std::unique_ptr<StreamDecoder> open(std::unique_ptr<MovieInput> input, AVMediaType type,
                                             Failure& failure);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // The next decoded frame, into `frame`: Ok, or Ok with `end` at the end of
  // the stream, or FileReadFailed with the text in `detail` for damage.
  Err next(AVFrame* frame, bool& end, std::string& detail);
  // To the key frame at or before `timestamp` (in the stream's time base).
  bool seek(int64_t timestamp);

  AVStream* stream() const { return stream_; }
  AVCodecContext* codec() const { return codec_; }
  MovieInput& input() const { return *input_; }
  const Ffmpeg& ff() const { return input_->ff(); }

 private:
  explicit StreamDecoder(std::unique_ptr<MovieInput> input) : input_(std::move(input)) {}

  std::unique_ptr<MovieInput> input_;
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool draining_ = false;
};

}  // namespace mdm
