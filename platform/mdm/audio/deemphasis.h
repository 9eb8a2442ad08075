// The de-emphasis a CD player applies to a track recorded with pre-emphasis:
// the 50/15 us shelf that lowers the treble by up to 10 dB. A first-order
// filter fitted to the analog curve at the disc's rate (44.1, 48, 88.2, 96,
// 176.4 or 192 kHz): within 0.075 dB of it from 0 to 20 kHz; at another rate
// the curve's bilinear transform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mdm {

class Deemphasis {
 public:
  explicit Deemphasis(uint32_t channels, uint32_t rate = 44100);

  // Forgets the frames filtered before: the next starts from silence.
  void reset();
  // Filters interleaved frames in place, following on from the last ones;
  // results are rounded to nearest and clipped.
  void apply(std::span<int16_t> samples);
  // The same for integers of `bits` bits (24 or 32), and floats.
  void apply(std::span<int32_t> samples, uint32_t bits);
  void apply(std::span<float> samples);

 private:
  struct Last {
    double in = 0;
    double out = 0;
  };
  template <typename Sample>
  void filter(std::span<Sample> samples, double low, double high);

  double a_ = 0, b_ = 0, g_ = 1;
  std::vector<Last> last_;  // per channel
};

}  // namespace mdm
