#include "media_time.hpp"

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
  // Composed here and written once: formatted insertion per field costs more
  // than the rest of the report. "HHHH.MM.SS" zero-filled, or "MM.SS" with the
  // minutes blank-filled.
  char text[10];
  size_t length = 0;
  if (hours != 0) {
    text[length++] = '0';
    text[length++] = static_cast<char>('0' + hours / 100);
    text[length++] = static_cast<char>('0' + hours / 10 % 10);
    text[length++] = static_cast<char>('0' + hours % 10);
    text[length++] = '.';
    text[length++] = static_cast<char>('0' + minutes / 10);
  } else {
    text[length++] = minutes < 10 ? ' ' : static_cast<char>('0' + minutes / 10);
  }
  text[length++] = static_cast<char>('0' + minutes % 10);
  text[length++] = '.';
  text[length++] = static_cast<char>('0' + seconds / 10);
  text[length++] = static_cast<char>('0' + seconds % 10);
  std::cout.write(text, static_cast<std::streamsize>(length));
  // The caller's next field, the track number, expects blank fill, no width
  // and right justification, whatever was in force before.
  std::cout.fill(' ');
  std::cout.width(0);
  std::cout.setf(std::ios::right, std::ios::adjustfield);
}
