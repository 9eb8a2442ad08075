// 16-bit samples as the bytes a file holds them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdm::test {

inline std::string sampleBytes(const std::vector<int16_t>& samples, bool bigEndian) {
  std::string out;
  for (int16_t v : samples) {
    const auto u = static_cast<uint16_t>(v);
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

}  // namespace mdm::test
