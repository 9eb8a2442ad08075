/*
 * Applies a device's volume to interleaved samples of three types. The applyVolume() overloads
 * share the loop in scaleSamples() and differ in the arithmetic they pass to it.
 */
#include "volume.h"

namespace mdm {
namespace {

// Scales in place, each channel by master * its level / 10000; the product
// is taken in 64 bits, so a 32-bit sample never overflows.
template <class Sample, class Scale>
void scaleSamples(const Volume& volume, uint32_t channels, std::span<Sample> samples, Scale scale) {
  if (volume.unity() || channels == 0) return;
  // A channel that is off gets factor 0. With master 50 and level 80 the factor is 4000, so a
  // sample of 1000 becomes 1000 * 4000 / 10000 = 400.
  const int64_t left = volume.left ? int64_t{volume.master} * volume.leftLevel : 0;
  const int64_t right = volume.right ? int64_t{volume.master} * volume.rightLevel : 0;
  // With one channel i % 1 is always 0, so mono sound follows the left level and switch.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = scale(samples[i], (i % channels == 1) ? right : left);
}

}  // namespace

void applyVolume(const Volume& volume, uint32_t channels, std::span<int16_t> samples) {
  scaleSamples(volume, channels, samples,
               [](int16_t s, int64_t scale) { return static_cast<int16_t>(s * scale / 10000); });
}

void applyVolume(const Volume& volume, uint32_t channels, std::span<int32_t> samples) {
  scaleSamples(volume, channels, samples,
               [](int32_t s, int64_t scale) { return static_cast<int32_t>(s * scale / 10000); });
}

void applyVolume(const Volume& volume, uint32_t channels, std::span<float> samples) {
  scaleSamples(volume, channels, samples, [](float s, int64_t scale) {
    return static_cast<float>(static_cast<double>(s) * static_cast<double>(scale) / 10000.0);
  });
}

}  // namespace mdm
