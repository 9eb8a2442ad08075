// The movie's first audio stream as the player's source, sample 0 at the
// video's first frame, at the stream's own rate and channels and as deep as
// the decoder gives it: 16-bit, 32-bit or float samples, interleaved by
// libswresample (which changes nothing else; 8-bit sound is widened to 16,
// 64-bit integers and doubles narrowed to 32 and float).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "audio/sample_source.h"
#include "stream_decoder.h"

namespace mdm {

inline constexpr int kMaxSoundChannels = 8;

class MovieSound final : public SampleSource {
 public:
  // Null, without a failure, when the movie has no sound; `origin` is the
  // time (seconds) that sample 0 stands for, `seconds` the movie's length.
  static std::unique_ptr<MovieSound> open(std::shared_ptr<const Ffmpeg> ff, const std::string& path,
                                          double origin, double seconds, Failure& failure);
  ~MovieSound() override;

  PcmFormat format() const override { return format_; }
  const std::string& codec() const { return codec_; }  // as FFmpeg names it
  // The depth the stream holds where its decoder knows it (PCM, FLAC), else
  // the decoded samples' (a lossy codec's).
  uint32_t bits() const { return bits_; }
  uint64_t frames() const override { return frames_; }
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                std::string& detail) override;
  bool readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                 std::string& detail) override;

 private:
  explicit MovieSound(std::unique_ptr<StreamDecoder> decoder) : decoder_(std::move(decoder)) {}
  // Seeks to a place where the frame at `first` is still to come and decodes
  // on until the buffer is placed: back by doubling steps where the seek
  // landed after it (MPEG-PS's bisection is by packets' stamps).
  bool reposition(uint64_t first, std::string& detail);
  // The sample the decoded frame at `pts` starts at, `count` samples long.
  int64_t placeOf(int64_t pts, int count) const;
  // The buffer placed with its first frame at sample `at`.
  void place(int64_t at);
  // `frames` frames from `first` on, at the source's own format, into `out`.
  bool fill(uint64_t first, uint8_t* out, uint64_t frames, std::string& detail);
  // read() of a source that is not 16-bit: its samples narrowed.
  template <typename Sample>
  bool readNarrowed(uint64_t first, std::span<int16_t> out, std::string& detail);
  // readWide() or readFloat() of a source that holds that kind of sample.
  template <typename Sample>
  bool readAsHeld(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail);
  // Decodes one more frame onto the buffer; false at the end or on damage.
  bool decodeMore(std::string& detail, bool& damaged);

  std::unique_ptr<StreamDecoder> decoder_;
  std::string path_;
  PcmFormat format_;
  std::string codec_;
  uint32_t bits_ = 16;
  uint64_t frames_ = 0;
  double origin_ = 0;
  SwrContext* convert_ = nullptr;
  int sampleFormat_ = -1;  // of the frames the converter is made for
  AVFrame* frame_ = nullptr;
  std::mutex mutex_;
  size_t sampleBytes_ = 2;
  std::vector<uint8_t> buffer_;  // decoded frames from bufferStart_ on
  uint64_t bufferStart_ = 0;
  bool placed_ = false;  // the buffer's place is known (after an open or a seek)
  bool ended_ = false;
  bool fresh_ = true;             // nothing read since the open: decoding starts at 0
  bool seeked_ = false;           // the buffer is yet to be placed after a seek
  int held_ = 0;                  // frames held since the seek
  int64_t earliest_ = INT64_MAX;  // the earliest place their stamps give the first
};

}  // namespace mdm
