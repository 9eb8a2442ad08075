#include "deemphasis.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace mdm {
namespace {

// y[n] = g * (x[n] + b * x[n-1]) - a * y[n-1], with the pole, the zero and
// the gain chosen for the least largest error, in dB, against
// (1 + (w * 15 us)^2) / (1 + (w * 50 us)^2) from 0 to 20 kHz at each rate:
// 0.072 dB at 44100 Hz, 0.046 at 48000, below 0.003 from 88200 up.
struct Fit {
  uint32_t rate;
  double a, b, g;
};
constexpr Fit kFits[] = {
    {44100, -0.62246696203947, -0.18657153040170665, 0.46031743227723587},
    {48000, -0.651333194707066, -0.2264017073175502, 0.4483397192919417},
    {88200, -0.7967834651160977, -0.4680244399067336, 0.3818784723735685},
    {96000, -0.8117197692406133, -0.4982645638479589, 0.37517217757589605},
    {176400, -0.8928018559508484, -0.6852112455460266, 0.34053359079397305},
    {192000, -0.9010681016693242, -0.7066025455516287, 0.3371896666325114},
};

}  // namespace

Deemphasis::Deemphasis(uint32_t channels, uint32_t rate) : last_(channels) {
  if (rate == 0) rate = 44100;
  for (const Fit& fit : kFits) {
    if (fit.rate != rate) continue;
    a_ = fit.a, b_ = fit.b, g_ = fit.g;
    return;
  }
  // Another rate: the curve's bilinear transform, within 0.25 dB from 88200
  // Hz up. H(s) = (1 + s t2) / (1 + s t1), s = 2 fs (1 - 1/z) / (1 + 1/z).
  constexpr double t1 = 50e-6, t2 = 15e-6;
  const double k = 2.0 * rate;
  a_ = (1 - t1 * k) / (1 + t1 * k);
  b_ = (1 - t2 * k) / (1 + t2 * k);
  g_ = (1 + t2 * k) / (1 + t1 * k);
}

void Deemphasis::reset() { std::fill(last_.begin(), last_.end(), Last{}); }

template <typename Sample>
void Deemphasis::filter(std::span<Sample> samples, double low, double high) {
  const size_t channels = last_.size();
  for (size_t c = 0; c < channels; ++c) {
    Last last = last_[c];
    for (size_t i = c; i < samples.size(); i += channels) {
      const double in = samples[i];
      const double out = g_ * (in + b_ * last.in) - a_ * last.out;
      last = {in, out};
      if constexpr (std::is_floating_point_v<Sample>) {
        samples[i] = static_cast<Sample>(out);
      } else {
        samples[i] = static_cast<Sample>(std::clamp(std::nearbyint(out), low, high));
      }
    }
    last_[c] = last;
  }
}

void Deemphasis::apply(std::span<int16_t> samples) { filter(samples, -32768.0, 32767.0); }
void Deemphasis::apply(std::span<int32_t> samples, uint32_t bits) {
  const double top = std::ldexp(1.0, static_cast<int>(bits) - 1);
  filter(samples, -top, top - 1);
}
void Deemphasis::apply(std::span<float> samples) { filter(samples, -1.0, 1.0); }

}  // namespace mdm
