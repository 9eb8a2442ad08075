// The de-emphasis a CD player applies to a track recorded with pre-emphasis:
// the 50/15 us shelf that lowers the treble by up to 10 dB, here for 44100 Hz
// 16-bit frames. A first-order filter fitted to the analog curve: within
// 0.075 dB of it from 0 to 20 kHz.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mdm {

class Deemphasis {
 public:
  explicit Deemphasis(uint32_t channels) : last_(channels) {}

  // Forgets the frames filtered before: the next starts from silence.
  void reset();
  // Filters interleaved frames in place, following on from the last ones;
  // results are rounded to nearest and clipped.
  void apply(std::span<int16_t> samples);

 private:
  struct Last {
    double in = 0;
    double out = 0;
  };
  std::vector<Last> last_;  // per channel
};

}  // namespace mdm
