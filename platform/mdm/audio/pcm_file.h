// Plain PCM WAVE (RIFF and RIFX, WAVE_FORMAT_EXTENSIBLE) and AIFF files, read
// here: the common case then needs no decoder library. This is a parser of
// outside input, so it takes only what it understands whole: 8-, 16-, 24- and
// 32-bit integer and 32- and 64-bit float samples, one format chunk, a data
// chunk that lies inside the file and holds the frames the header promises.
// Anything else (compressed samples, AIFF-C, an odd layout, a cut file) is
// left to libsndfile, so a file this reader declines reads as it always did.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sound_open.h"

namespace mdm {

class FileHead;

struct PcmLayout {
  enum class Container : uint8_t { Wave, WaveExtensible, Aiff };
  enum class Encoding : uint8_t { Signed, Unsigned, Float };

  Container container = Container::Wave;
  Encoding encoding = Encoding::Signed;
  bool bigEndian = false;
  uint32_t sampleBytes = 2;  // 1, 2, 3 or 4 for integers; 4 or 8 for floats
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint64_t dataOffset = 0;  // where the first frame starts in the file
  uint64_t frames = 0;

  uint32_t frameBytes() const { return sampleBytes * channels; }
  // The samples as a reader gives them: 8-bit ones widened to 16 bits,
  // 3-byte ones packed.
  SampleFormat sampleFormat() const {
    if (encoding == Encoding::Float) return SampleFormat::Float;
    if (encoding == Encoding::Unsigned) return SampleFormat::S16;
    return sampleBytes == 3   ? SampleFormat::S24_3
           : sampleBytes == 4 ? SampleFormat::S32
                              : SampleFormat::S16;
  }
};

// The layout of the file open on `fd`, `size` bytes long, when it is a PCM
// file this reader takes whole.
std::optional<PcmLayout> readPcmLayout(int fd, uint64_t size);
// The same from its first bytes, already read.
std::optional<PcmLayout> readPcmLayout(const FileHead& file);

// The frames of such a file: at 16 bits as libsndfile would give them
// (integers as the top 16 bits of each sample), or at the file's own depth.
class PcmFileReader {
 public:
  PcmFileReader(UniqueFd fd, const PcmLayout& layout) : fd_(std::move(fd)), layout_(layout) {}

  const PcmLayout& layout() const { return layout_; }
  bool seek(uint64_t frame);
  // Frames read into `out`: fewer at the end of the file, -1 on a failure.
  // Float samples come as 16-bit with 1.0 at full scale (32768), clamped.
  int64_t read(int16_t* out, uint64_t frames);
  int64_t readFloat(float* out, uint64_t frames);
  // Integer samples at their own scale (8-bit ones as 16-bit).
  int64_t readWide(int32_t* out, uint64_t frames);

 private:
  // Reads up to `frames` frames' bytes from the read position into `into`;
  // the whole frames got, -1 on a failure.
  int64_t fetch(uint64_t frames, unsigned char* into);
  // Reads through scratch_, each sample made a Sample by `convert`.
  template <class Sample, class Convert>
  int64_t convert(Sample* out, uint64_t frames, Convert convert);

  UniqueFd fd_;
  PcmLayout layout_;
  uint64_t next_ = 0;
  std::vector<unsigned char> scratch_;
};

}  // namespace mdm
