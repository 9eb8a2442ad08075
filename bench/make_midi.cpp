// Writes a MIDI file for the benchmarks: SECONDS of a four-part piece at 120
// beats a minute (a melody in eighths, chords, a bass, drums), format 1; or,
// given EVENTS, a big file: that many controller changes (running status,
// three bytes each) spread over SECONDS, in one track.
//
//   make_midi FILE SECONDS [EVENTS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string varlen(uint32_t v) {
  std::string out(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return out;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string event(uint32_t delta, std::initializer_list<int> bytes) {
  std::string out = varlen(delta);
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

std::string chunk(const std::string& data) {
  return "MTrk" + be32(static_cast<uint32_t>(data.size())) + data + "";
}

constexpr uint32_t kQuarter = 480;

// Notes of `length` ticks one after another on `channel`, `keys` in turn,
// `chord` notes at a time, for `ticks`.
std::string part(int channel, int program, std::vector<int> keys, int chord, uint32_t length,
                 uint32_t ticks) {
  std::string data = event(0, {0xC0 | channel, program});
  size_t k = 0;
  for (uint32_t t = 0; t + length <= ticks; t += length) {
    for (int c = 0; c < chord; ++c)
      data += event(0, {0x90 | channel, keys[(k + c) % keys.size()], 90});
    for (int c = 0; c < chord; ++c) {
      data += event(c == 0 ? length : 0, {0x80 | channel, keys[(k + c) % keys.size()], 64});
    }
    k += 1;
  }
  return data + event(0, {0xFF, 0x2F, 0});
}

}  // namespace

// `events` changes of channel 0's volume over `ticks`.
std::string controllers(uint64_t events, uint32_t ticks) {
  std::string data = event(0, {0xB0, 7, 100});
  uint64_t at = 0;
  for (uint64_t i = 1; i < events; ++i) {
    const uint64_t next = i * ticks / events;
    data += varlen(static_cast<uint32_t>(next - at));
    data += static_cast<char>(7);
    data += static_cast<char>(64 + i % 64);
    at = next;
  }
  return data + event(static_cast<uint32_t>(ticks - at), {0xFF, 0x2F, 0});
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_midi FILE SECONDS [EVENTS]\n");
    return 2;
  }
  const uint32_t ticks = static_cast<uint32_t>(std::atoi(argv[2])) * 2 * kQuarter;
  if (argc == 4) {
    const std::string file = "MThd" + be32(6) + std::string("\0\0\0\1", 4) +
                             std::string("\x01\xE0", 2) +
                             chunk(controllers(std::strtoull(argv[3], nullptr, 10), ticks));
    std::ofstream(argv[1], std::ios::binary) << file;
    return 0;
  }
  std::string file = "MThd" + be32(6) + std::string("\0\1\0\5", 4) + std::string("\x01\xE0", 2);
  file += chunk(event(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}) + event(ticks, {0xFF, 0x2F, 0}));
  file += chunk(part(0, 0, {60, 62, 64, 65, 67, 69, 71, 72}, 1, kQuarter / 2, ticks));
  file += chunk(part(1, 48, {48, 52, 55, 57, 60}, 3, kQuarter * 2, ticks));
  file += chunk(part(2, 33, {36, 43, 41, 38}, 1, kQuarter, ticks));
  file += chunk(part(9, 0, {36, 42, 38, 42}, 1, kQuarter / 2, ticks));
  std::ofstream(argv[1], std::ios::binary) << file;
  return 0;
}
