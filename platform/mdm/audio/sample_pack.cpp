/*
 * Converts samples between integers or floats in memory and the raw bytes of a sample format.
 * Integers go through rescale(), in 64 bits, and putInteger() lays the result out at the format's
 * width; floats are scaled to the format's depth, rounded and clipped first. Byte buffers are
 * reached by memcpy or byte by byte, so they need no alignment, but they must hold sampleBytes()
 * for each sample.
 */
#include "sample_pack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mdm {
namespace {

template <class T>
void put(std::byte* out, size_t i, T value) {
  std::memcpy(out + i * sizeof(T), &value, sizeof(T));
}

// A sample of `bits` bits at the depth of `to`.
int64_t rescale(int64_t s, uint32_t bits, uint32_t to) {
  // Multiplied in 64 bits, so the sign is kept and nothing overflows: -32768 from 16 to 24 bits is
  // -32768 * 256 = -8388608.
  if (bits <= to) return s * (int64_t{1} << (to - bits));
  const uint32_t shift = bits - to;
  // Adding half a step before the shift rounds to nearest. The largest 24-bit sample, 8388607,
  // becomes 32768 at 16 bits, one too many, hence the upper clip; the lowest, -8388608, comes to
  // -32768 and needs none.
  const int64_t rounded = (s + (int64_t{1} << (shift - 1))) >> shift;
  return std::min(rounded, (int64_t{1} << (to - 1)) - 1);
}

void putInteger(std::byte* out, size_t i, int64_t s, SampleFormat to) {
  switch (to) {
    case SampleFormat::S8:
      put(out, i, static_cast<int8_t>(s));
      break;
    case SampleFormat::S16:
      put(out, i, static_cast<int16_t>(s));
      break;
    case SampleFormat::S24_3: {
      // Little-endian, as the format S24_3LE that outputs are opened with.
      const auto u = static_cast<uint32_t>(s);
      out[i * 3] = static_cast<std::byte>(u);
      out[i * 3 + 1] = static_cast<std::byte>(u >> 8);
      out[i * 3 + 2] = static_cast<std::byte>(u >> 16);
      break;
    }
    case SampleFormat::S24:
    case SampleFormat::S32:
      put(out, i, static_cast<int32_t>(s));
      break;
    // Both packSamples() deal with floats before they get here.
    case SampleFormat::Float:
      break;
  }
}

}  // namespace

size_t sampleBytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::S8:
      return 1;
    case SampleFormat::S16:
      return 2;
    case SampleFormat::S24_3:
      return 3;
    case SampleFormat::S24:
    case SampleFormat::S32:
    case SampleFormat::Float:
      break;
  }
  return 4;
}

std::string formatText(const PcmFormat& format) {
  // Indexed by the enum's value, so the names must stay in the order SampleFormat declares them.
  static constexpr const char* kNames[] = {"S16", "S24_3", "S24", "S32", "FLOAT", "S8"};
  return std::string(kNames[static_cast<size_t>(format.sample)]) + ", " +
         std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) + " channels";
}

void packSamples(std::span<const int32_t> in, uint32_t bits, SampleFormat to, std::byte* out) {
  if (to == SampleFormat::Float) {
    // Full scale is 2^(bits - 1): at 16 bits -32768 becomes exactly -1.0, and 32767 falls just
    // short of 1.0.
    const float scale = 1.0f / static_cast<float>(int64_t{1} << (bits - 1));
    for (size_t i = 0; i < in.size(); ++i) put(out, i, static_cast<float>(in[i]) * scale);
    return;
  }
  const uint32_t toBits = sampleBits(to);
  // S24_3 has 24 bits as S24 does, but takes 3 bytes where `in` has 4, so it cannot be copied as a
  // block.
  if (bits == toBits && to != SampleFormat::S24_3) {
    // The common case, a source played in its own format.
    if (to == SampleFormat::S16) {
      for (size_t i = 0; i < in.size(); ++i) put(out, i, static_cast<int16_t>(in[i]));
    } else {
      std::memcpy(out, in.data(), in.size_bytes());
    }
    return;
  }
  for (size_t i = 0; i < in.size(); ++i) putInteger(out, i, rescale(in[i], bits, toBits), to);
}

void unpackSamples(const std::byte* in, SampleFormat from, uint32_t bits, std::span<int32_t> out) {
  const auto get = [&]<class T>(size_t i, T) {
    T value;
    std::memcpy(&value, in + i * sizeof(T), sizeof(T));
    return value;
  };
  const uint32_t fromBits = sampleBits(from);
  const double full = static_cast<double>(int64_t{1} << (bits - 1));
  for (size_t i = 0; i < out.size(); ++i) {
    int64_t s = 0;
    switch (from) {
      case SampleFormat::S8:
        s = get(i, int8_t{});
        break;
      case SampleFormat::S16:
        s = get(i, int16_t{});
        break;
      case SampleFormat::S24_3: {
        const auto u = static_cast<uint32_t>(in[i * 3]) |
                       static_cast<uint32_t>(in[i * 3 + 1]) << 8 |
                       static_cast<uint32_t>(in[i * 3 + 2]) << 16;
        // Moves bit 23 up to the sign bit and back down, so FF FF FF reads as -1 and not as
        // 16777215.
        s = static_cast<int32_t>(u << 8) >> 8;
        break;
      }
      case SampleFormat::S24:
        // The low 3 bytes; the top one need not carry the sign.
        s = static_cast<int32_t>(static_cast<uint32_t>(get(i, int32_t{})) << 8) >> 8;
        break;
      case SampleFormat::S32:
        s = get(i, int32_t{});
        break;
      case SampleFormat::Float: {
        const double v = get(i, float{});
        // Clamped before the cast, as a value beyond int32_t's range has no defined conversion.
        // The result is already at the depth of `bits`, so the loop goes on past rescale().
        out[i] = std::isnan(v)
                     ? 0
                     : static_cast<int32_t>(std::clamp(std::nearbyint(v * full), -full, full - 1));
        continue;
      }
    }
    out[i] = static_cast<int32_t>(rescale(s, fromBits, bits));
  }
}

void packSamples(std::span<const float> in, SampleFormat to, std::byte* out) {
  if (to == SampleFormat::Float) {
    std::memcpy(out, in.data(), in.size_bytes());
    return;
  }
  const uint32_t bits = sampleBits(to);
  // A double holds full - 1 exactly even at 32 bits; a float would round 2147483647 up to 2^31,
  // which overflows int32_t.
  const double full = static_cast<double>(int64_t{1} << (bits - 1));
  for (size_t i = 0; i < in.size(); ++i) {
    const double v = in[i];
    const int64_t s =
        std::isnan(v) ? 0
                      : static_cast<int64_t>(std::clamp(std::nearbyint(v * full), -full, full - 1));
    putInteger(out, i, s, to);
  }
}

}  // namespace mdm
