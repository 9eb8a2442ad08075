#include "deemphasis.h"

#include <algorithm>
#include <cmath>

namespace mdm {
namespace {

// y[n] = g * (x[n] + b * x[n-1]) - a * y[n-1], with the pole, the zero and
// the gain chosen for the least largest error, in dB, against
// (1 + (w * 15 us)^2) / (1 + (w * 50 us)^2) from 0 to 20 kHz at 44100 Hz.
constexpr double kA = -0.62246696203947;
constexpr double kB = -0.18657153040170665;
constexpr double kG = 0.46031743227723587;

}  // namespace

void Deemphasis::reset() { std::fill(last_.begin(), last_.end(), Last{}); }

void Deemphasis::apply(std::span<int16_t> samples) {
  const size_t channels = last_.size();
  for (size_t c = 0; c < channels; ++c) {
    Last last = last_[c];
    for (size_t i = c; i < samples.size(); i += channels) {
      const double in = samples[i];
      const double out = kG * (in + kB * last.in) - kA * last.out;
      last = {in, out};
      samples[i] = static_cast<int16_t>(std::clamp(std::nearbyint(out), -32768.0, 32767.0));
    }
    last_[c] = last;
  }
}

}  // namespace mdm
