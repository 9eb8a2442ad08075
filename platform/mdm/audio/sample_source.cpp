/*
 * Gives the bit depth of each format and the default deeper reads of a source. The defaults form a
 * chain: readFloat() calls readWide(), which calls readSome(), so a source that overrides none of
 * them still answers each.
 */
#include "sample_source.h"

#include <algorithm>
#include <vector>

namespace mdm {

uint32_t sampleBits(SampleFormat format) {
  switch (format) {
    case SampleFormat::S8:
      return 8;
    case SampleFormat::S16:
      return 16;
    case SampleFormat::S24_3:
    case SampleFormat::S24:
      return 24;
    case SampleFormat::S32:
    case SampleFormat::Float:
      break;
  }
  return 32;
}

bool SampleSource::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                            std::string& detail) {
  std::vector<int16_t> narrow(out.size());
  const bool ok = readSome(first, narrow, good, detail);
  // Copied at the 16-bit scale, and on failure too, so the `good` frames before the error are
  // kept.
  std::copy(narrow.begin(), narrow.end(), out.begin());
  return ok;
}

bool SampleSource::readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                             std::string& detail) {
  std::vector<int32_t> wide(out.size());
  const bool ok = readWide(first, wide, good, detail);
  // readWide() gives a Float source's frames widened from 16 bits, unless
  // the source reads at a deeper integer format of its own.
  const SampleFormat sample = format().sample;
  const uint32_t bits = sample == SampleFormat::Float ? 16 : sampleBits(sample);
  // The shift is unsigned because 1 << 31, for S32, does not fit an int. At 24 bits a sample of
  // 4194304 becomes 0.5.
  const float scale = 1.0f / static_cast<float>(1u << (bits - 1));
  std::transform(wide.begin(), wide.end(), out.begin(),
                 [scale](int32_t s) { return static_cast<float>(s) * scale; });
  return ok;
}

}  // namespace mdm
