// A sound file that only FFmpeg reads (AAC, Opus, WMA, ALAC, APE, WavPack,
// Musepack, TTA), decoded sample for sample as FFmpeg's own tools decode it:
// the container's priming and end padding left out where it states them, a
// length counted when the file is opened and seeks that land on the sample.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sample_source.h"

namespace mdm {

struct Ffmpeg;
class StreamDecoder;
struct FfmpegSoundParts;

class FfmpegSound {
 public:
  // Null with a text in `why` (and `noDecoder` set when FFmpeg itself cannot
  // be loaded) when the file holds no sound FFmpeg decodes.
  static std::unique_ptr<FfmpegSound> open(const std::string& path, std::string& why,
                                           bool& noDecoder);
  ~FfmpegSound();
  FfmpegSound(const FfmpegSound&) = delete;
  FfmpegSound& operator=(const FfmpegSound&) = delete;

  uint32_t rate() const { return rate_; }
  uint32_t channels() const { return channels_; }
  uint64_t frames() const { return frames_; }
  // S16, S32 or Float: as deep as the decoder gives the samples.
  SampleFormat sampleFormat() const { return format_; }
  bool seek(uint64_t frame);
  // Frames read into `out`, at sampleFormat()'s depth: fewer at the end, -1
  // on damage (`error()` says what).
  int64_t read(void* out, uint64_t frames);
  const std::string& error() const { return error_; }

 private:
  FfmpegSound() = default;
  // A fresh demuxer and decoder at the start of the file.
  bool restart();
  // One more decoded frame onto `held_`; false at the end or on damage.
  bool decodeMore();

  std::shared_ptr<const Ffmpeg> ff_;
  std::string path_;
  std::unique_ptr<FfmpegSoundParts> parts_;
  uint32_t rate_ = 0;
  uint32_t channels_ = 0;
  uint64_t frames_ = 0;
  SampleFormat format_ = SampleFormat::S16;
  size_t sampleBytes_ = 2;
  bool exactTimes_ = false;    // timestamps count samples: seeks go by them
  int64_t origin_ = 0;         // the first sample's timestamp
  int64_t preroll_ = 0;        // samples decoded ahead of a seek's target
  std::vector<uint8_t> held_;  // decoded frames from heldStart_ on
  uint64_t heldStart_ = 0;
  uint64_t decoded_ = 0;  // where the next decoded frame lies, counted from the start
  bool placed_ = true;    // decoded_ is known (false after a seek by time)
  bool ended_ = false;
  uint64_t next_ = 0;  // the frame read() gives next
  std::string error_;
};

}  // namespace mdm
