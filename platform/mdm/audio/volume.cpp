/*
 * Scales interleaved samples in place by one factor for channel 1 and another for the rest. The
 * three applyVolume overloads differ in the lambda they pass to scaleSamples: the integer ones go
 * through scaled(), the float one multiplies in double and neither rounds nor clips. No position
 * is kept between calls, so a buffer has to begin at a frame's first channel.
 */
#include "volume.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mdm {
namespace {

// Scales in place, each channel by master * its level / 10000; the product
// is taken in 64 bits, so a 32-bit sample never overflows.
template <class Sample, class Scale>
void scaleSamples(const Volume& volume, uint32_t channels, std::span<Sample> samples, Scale scale) {
  if (volume.unity() || channels == 0) return;
  const int64_t left = volume.left ? int64_t{volume.master} * volume.leftLevel : 0;
  const int64_t right = volume.right ? int64_t{volume.master} * volume.rightLevel : 0;
  // With one channel, i % 1 is 0 throughout, so mono follows left and the right level has no
  // effect on it.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = scale(samples[i], (i % channels == 1) ? right : left);
}

// An integer sample of `bits` bits scaled by `scale` / 10000 and `gain`.
template <class Sample>
Sample scaled(Sample s, int64_t scale, double gain, uint32_t bits) {
  // Integer division drops the fraction: -101 at master 50 and level 100 is -505000 / 10000, which
  // gives -50.
  if (gain == 1.0) return static_cast<Sample>(s * scale / 10000);
  const double top = std::ldexp(1.0, static_cast<int>(bits) - 1);
  const double v =
      std::nearbyint(static_cast<double>(s) * static_cast<double>(scale) / 10000.0 * gain);
  // A gain can push a sample past its depth, and converting an out-of-range double is undefined,
  // hence the clamp first. At 16 bits, 20000 at full volume with gain 2 is 40000 and becomes
  // 32767.
  return static_cast<Sample>(std::clamp(v, -top, top - 1));
}

}  // namespace

void applyVolume(const Volume& volume, uint32_t channels, std::span<int16_t> samples) {
  scaleSamples(volume, channels, samples,
               [g = volume.gain](int16_t s, int64_t scale) { return scaled(s, scale, g, 16); });
}

void applyVolume(const Volume& volume, uint32_t channels, std::span<int32_t> samples,
                 uint32_t bits) {
  scaleSamples(volume, channels, samples, [g = volume.gain, bits](int32_t s, int64_t scale) {
    return scaled(s, scale, g, bits);
  });
}

void applyVolume(const Volume& volume, uint32_t channels, std::span<float> samples) {
  scaleSamples(volume, channels, samples, [g = volume.gain](float s, int64_t scale) {
    return static_cast<float>(static_cast<double>(s) * static_cast<double>(scale) / 10000.0 * g);
  });
}

}  // namespace mdm
