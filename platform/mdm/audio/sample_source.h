// What the player plays: a finite run of 16-bit signed PCM frames, read from
// any frame on. A disc image (all of its audio, frame 0 at the disc's first
// sample) and a sound file both offer one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mdm {

struct PcmFormat {
  uint32_t rate = 44100;  // frames per second
  uint32_t channels = 2;  // samples per frame, interleaved
};

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual PcmFormat format() const = 0;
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
};

}  // namespace mdm
