#include "volume.h"

namespace mdm {

void applyVolume(const Volume& volume, uint32_t channels, std::span<int16_t> samples) {
  if (volume.unity() || channels == 0) return;
  const int32_t left = volume.left ? static_cast<int32_t>(volume.master * volume.leftLevel) : 0;
  const int32_t right = volume.right ? static_cast<int32_t>(volume.master * volume.rightLevel) : 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int32_t scale = (i % channels == 1) ? right : left;
    samples[i] = static_cast<int16_t>(samples[i] * scale / 10000);
  }
}

}  // namespace mdm
