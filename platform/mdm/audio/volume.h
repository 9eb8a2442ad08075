// Loudness of one device's output: the system's master volume, the device's
// own volume and which channels sound.
#pragma once

#include <cstdint>
#include <span>

namespace mdm {

struct Volume {
  uint32_t master = 100;      // percent, the mastervolume system value
  uint32_t leftLevel = 100;   // percent, "set DEVICE audio volume N [left]"
  uint32_t rightLevel = 100;  // percent, "set DEVICE audio volume N [right]"
  bool left = true;           // channel 0 sounds: "audio left on|off"
  bool right = true;          // channel 1
  double gain = 1.0;          // the file's ReplayGain, as a factor

  // At full volume with both channels on the samples pass untouched.
  bool unity() const {
    return master == 100 && leftLevel == 100 && rightLevel == 100 && left && right && gain == 1.0;
  }
};

// Scales interleaved frames of `channels` samples in place: each sample times
// master * its channel's level / 10000, rounded toward zero; a channel that
// is off, and any sample at 0 %, becomes silence. Channels past the second
// follow left. A ReplayGain other than 1 multiplies that, rounded to nearest
// and clipped.
void applyVolume(const Volume& volume, uint32_t channels, std::span<int16_t> samples);
// The same at any integer depth, and for floats (scaled, not rounded).
// `bits`: of the samples' values (24 or 32), which a gain clips to.
void applyVolume(const Volume& volume, uint32_t channels, std::span<int32_t> samples,
                 uint32_t bits = 32);
void applyVolume(const Volume& volume, uint32_t channels, std::span<float> samples);

}  // namespace mdm
