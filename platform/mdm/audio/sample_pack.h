// Samples at the depth the player works at, made the bytes of the format an
// output took: the same format is copied exactly; a narrower one is rounded
// to nearest and clipped, a wider one scaled up exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sample_source.h"

namespace mdm {

// Bytes of one sample in memory: 1, 2, 3, 4.
size_t sampleBytes(SampleFormat format);

// "S24_3, 96000 Hz, 2 channels": a format as the debug texts give it.
std::string formatText(const PcmFormat& format);

// Integer samples of `bits` bits (16, 24 or 32), at their own scale.
void packSamples(std::span<const int32_t> in, uint32_t bits, SampleFormat to, std::byte* out);
// The other way: samples in the bytes of `from`, at the depth of `bits`
// bits (8, 16, 24 or 32) and their own scale, rounded and clipped as above.
void unpackSamples(const std::byte* in, SampleFormat from, uint32_t bits, std::span<int32_t> out);
// Float samples, 1.0 at full scale; NaN is silence.
void packSamples(std::span<const float> in, SampleFormat to, std::byte* out);

}  // namespace mdm
