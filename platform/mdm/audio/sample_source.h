// What the player plays: a finite run of PCM frames, read from any frame on,
// at the depth the source holds them. A disc image (all of its audio, frame 0
// at the disc's first sample) and a sound file both offer one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mdm {

// How a source holds its samples: signed integers of 16, 24 (packed in 3
// bytes, or in the low 3 bytes of 4) or 32 bits, or floats with 1.0 at full
// scale; S8 only as an input records it.
enum class SampleFormat : uint8_t { S16, S24_3, S24, S32, Float, S8 };

// Bits of a sample's value: 8, 16, 24 or 32 (a float's 32).
uint32_t sampleBits(SampleFormat format);

// A floating-point sample at 16 bits. Full scale is 1.0 = 32768, as
// libsndfile writes 16-bit sound as floats, so such a file reads back bit for
// bit; libsndfile's own reading of floats as integers is either unscaled (so
// nearly all zero) or scaled to the file's peak, and neither is the sound.
// NaN has no integer value: it plays as silence.
inline int16_t fullScaleSample(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::nearbyint(v * 32768.0), -32768.0, 32767.0));
}
// A deeper sample at 16 bits: its top half, or a float at full scale.
inline int16_t narrowed(int32_t s) { return static_cast<int16_t>(s >> 16); }
inline int16_t narrowed(float s) { return fullScaleSample(s); }

struct PcmFormat {
  uint32_t rate = 44100;  // frames per second
  uint32_t channels = 2;  // samples per frame, interleaved
  SampleFormat sample = SampleFormat::S16;
};

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual PcmFormat format() const = 0;
  // What the sound is, for error texts (a file's path); empty if nothing.
  virtual std::string name() const { return {}; }
  // Length in frames.
  virtual uint64_t frames() const = 0;
  // Fills `out` (a whole number of frames, native-endian samples) with the
  // frames from `first` on; past the end it is silence. False when the data
  // cannot be read, with a text for the user in `detail` (see detail_text.h).
  virtual bool read(uint64_t first, std::span<int16_t> out, std::string& detail) = 0;
  // As read(), but a failure keeps the frames read before it: `good` is how
  // many of the frames in `out` are the source's (all of them on success), so
  // that what a cut file holds plays before its error. A source that cannot
  // tell keeps none.
  virtual bool readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                        std::string& detail) {
    const bool ok = read(first, out, detail);
    good = ok ? out.size() / format().channels : 0;
    return ok;
  }
  // After a play has read up to its end: what rings out past it (a
  // synthesizer's release), as many frames as fit in `out` (0 once silent),
  // heard as part of the play.
  virtual uint64_t tail(std::span<int16_t> /*out*/) { return 0; }
  // While on, the player is stopping: a read in progress may end early, with
  // what it leaves in `out` not to be heard.
  virtual void interrupt(bool /*on*/) {}
  // Whether the sound must never be cut short (a synthesizer's, which holds
  // no sample boundary to cut on): the player then ramps it down instead, and
  // a stop or a pause lets it ring out through release().
  virtual bool rampsDown() const { return false; }
  // Releases whatever sounds where the source stands, as a note-off would;
  // tail() then rings it out.
  virtual void release() {}
  // The frames that follow the last one read or rung out, as many as fit in
  // `out`, to ramp down to silence; even while interrupted. 0 when none.
  virtual uint64_t fade(std::span<int16_t> /*out*/) { return 0; }
  // As readSome(), at the source's depth: an integer sample at its own scale
  // (a 24-bit one from -2^23 to 2^23 - 1), a float with 1.0 at full scale.
  // The player reads an S16 source by readSome(), a Float one by
  // readFloat() and any other by readWide(): a source of a deeper format
  // overrides the one of its kind. The defaults widen readSome()'s frames.
  virtual bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                        std::string& detail);
  virtual bool readFloat(uint64_t first, std::span<float> out, uint64_t& good, std::string& detail);
};

}  // namespace mdm
