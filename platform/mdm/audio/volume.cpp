#include "volume.h"

namespace mdm {

void applyVolume(const Volume& volume, uint32_t channels, std::span<int16_t> samples) {
  if (volume.unity() || channels == 0) return;
  const int32_t scale = static_cast<int32_t>(volume.master * volume.device);
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool on = (i % channels == 1) ? volume.right : volume.left;
    samples[i] = on ? static_cast<int16_t>(samples[i] * scale / 10000) : int16_t{0};
  }
}

}  // namespace mdm
