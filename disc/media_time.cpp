#include "media_time.hpp"

#include <iomanip>
#include <iostream>

namespace {

constexpr uint32_t unitsPerSecond = 3000;
// 1/60 second, added before the fraction of a second is dropped.
constexpr uint32_t allowance = 50;
// One unit short of 256 hours: the first time whose hours no longer fit a byte.
constexpr uint32_t largestTime = 0xA4CB7FFF;

}  // namespace

uint32_t packMediaTime(uint32_t time) {
  uint32_t rounded = time + allowance;  // wraps modulo 2^32 by design
  if (rounded > largestTime) return 0;
  uint32_t totalSeconds = rounded / unitsPerSecond;
  uint32_t seconds = totalSeconds % 60;
  uint32_t minutes = totalSeconds / 60 % 60;
  uint32_t hours = totalSeconds / 60 / 60;
  return hours | minutes << 8 | seconds << 16;
}

void printMediaTime(uint32_t time) {
  uint32_t packed = packMediaTime(time);
  unsigned hours = packed & 0xFF;
  unsigned minutes = packed >> 8 & 0xFF;
  unsigned seconds = packed >> 16 & 0xFF;
  // Fields are right-justified whatever the caller left in force.
  std::cout << std::right;
  // The minutes take the hours' zero fill in the long form, blanks in the short one.
  if (hours != 0)
    std::cout << std::setfill('0') << std::setw(4) << hours << '.';
  else
    std::cout << std::setfill(' ');
  std::cout << std::setw(2) << minutes << '.' << std::setfill('0') << std::setw(2) << seconds;
  // The caller's next field, the track number, expects blank fill.
  std::cout << std::setfill(' ');
}
