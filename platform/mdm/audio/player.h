// Plays a SampleSource: to an ALSA PCM on a thread of its own, or, for the
// output "none", silently, paced by a clock. Every call is safe from any
// thread; wait() may block while other threads stop, pause or seek.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "clock.h"
#include "language/errors.h"
#include "sample_source.h"
#include "transport.h"
#include "volume.h"
#include "waitable.h"

namespace mdm {

struct PlayState {
  Mode mode = Mode::Stopped;
  uint64_t frame = 0;  // what the listener hears now, in frames of the source
};

class Player : public Waitable {
 public:
  // Plays [from, to) from the start, ending whatever played before. Fails
  // with CannotOpenOutput, and a text in `detail`, when the output cannot be
  // opened; nothing plays then.
  virtual Err play(uint64_t from, uint64_t to, std::string& detail) = 0;
  // Holds the position; resume goes on to the end of the same range.
  virtual void pause() = 0;
  virtual Err resume(std::string& detail) = 0;
  // A synthesizer's notes are released and ring out after it returns.
  virtual void stop() = 0;
  // Stops, and cuts short what still sounds (ramped down where the source
  // asks for it): a close.
  virtual void cut() { stop(); }
  // Stops, and moves the position.
  virtual void seek(uint64_t frame) = 0;
  virtual PlayState state() = 0;
  // Waits until the range in play has played out or play is stopped, paused
  // or moved; a source or output that failed is what ended it badly.
  virtual void setVolume(const Volume& volume) = 0;
};

// `output` as [audio] output gives it. The player keeps the source: whoever
// still holds the player (a wait, a watcher) may outlive the device that made
// it, or the device may replace the source under it. With `readSilently`,
// the output "none" reads the source as the clock plays it, so that damage
// ends the play where it would with a sound card.
std::shared_ptr<Player> makePlayer(std::string_view output, std::shared_ptr<SampleSource> source,
                                   Clock& clock, bool readSilently = false);

// The one output name that plays nothing.
inline constexpr std::string_view kSilentOutput = "none";

}  // namespace mdm
