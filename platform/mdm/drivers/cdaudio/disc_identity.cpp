#include "disc_identity.h"

#include <cstdio>

namespace mdm {
namespace {

uint32_t digitSum(uint32_t n) {
  uint32_t sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

}  // namespace

uint32_t freedbDiscId(const Toc& toc) {
  uint32_t sums = 0;
  for (const TrackEntry& t : toc.tracks) sums += digitSum(t.start / kFramesPerSecond);
  const uint32_t seconds = toc.leadOut / kFramesPerSecond - toc.start() / kFramesPerSecond;
  // A length past 65535 s (images only) runs into the top byte, as the
  // databases' own formula lets it.
  return (sums % 255) << 24 | seconds << 8 | static_cast<uint32_t>(toc.tracks.size());
}

std::string freedbDiscIdText(const Toc& toc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", freedbDiscId(toc));
  return text;
}

}  // namespace mdm
