// printMediaTime against the same display worked out in 64-bit arithmetic
// with snprintf: the text, and the stream state it leaves behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "media_time.hpp"

namespace {

std::string reference(uint32_t time) {
  uint64_t v = (uint64_t{time} + 50) % (uint64_t{1} << 32);
  uint64_t seconds = v < 256ull * 3600 * 3000 ? v / 3000 : 0;
  uint64_t hours = seconds / 3600;
  uint64_t minutes = seconds / 60 % 60;
  char text[32];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%04llu.%02llu.%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%2llu.%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t time;
  std::memcpy(&time, data, sizeof time);
  std::ostringstream captured;
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  // Whatever the stream held before, the call leaves a blank fill and no width.
  std::cout.fill(size > 4 ? static_cast<char>(data[4]) : '*');
  std::cout.width(size > 5 ? data[5] % 16 : 7);
  printMediaTime(time);
  std::cout << 7;
  std::cout.rdbuf(saved);
  if (captured.str() != reference(time) + "7" || std::cout.fill() != ' ') std::abort();
  return 0;
}
