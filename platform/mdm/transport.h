// Play state of a CD device, and the transport that plays a disc image
// against a clock: nothing sounds, but position and mode move as they would.
#pragma once

#include <cstdint>

#include "clock.h"

namespace mdm {

enum class Mode : uint8_t { NotReady, Open, Stopped, Playing, Paused, Seeking };

struct TransportState {
  Mode mode = Mode::Stopped;
  uint32_t frame = 0;  // absolute frame
};

class ImageTransport {
 public:
  explicit ImageTransport(Clock& clock) : clock_(clock) {}

  // Plays [from, to); an empty range leaves the transport stopped at `from`.
  void play(uint32_t from, uint32_t to);
  void pause();
  // Goes on from a pause to the end of the range; does nothing otherwise.
  void resume();
  void stop();
  void seek(uint32_t frame);
  TransportState state();
  // Returns once the range being played has been played out.
  void waitUntilDone();

 private:
  uint32_t playedTo(uint64_t now) const;
  void settle();

  Clock& clock_;
  Mode mode_ = Mode::Stopped;
  uint32_t position_ = 0;  // when not playing
  uint32_t from_ = 0;      // when playing: where the clock started
  uint32_t to_ = 0;
  uint64_t startedAt_ = 0;
};

}  // namespace mdm
