// What a song holds in force at a tick: per channel its program, controllers,
// registered parameters, pitch bend and pressure, and the system exclusive
// messages since the last system reset, as the fewest messages that set the
// same state; not the history that led there. Notes that began before the
// tick do not sound, so no note message is in force.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "midi_file.h"

namespace mdm::midi {

struct Chased {
  std::vector<Event> messages;  // to send in this order
  std::vector<size_t> cursor;   // per track: its first event at or after the tick
};

// False, with `out` unfinished, once `interrupted` is set: a chase of two
// million events is work that a stop need not wait for.
bool chase(const Song& song, uint64_t tick, const std::atomic<bool>& interrupted, Chased& out);

}  // namespace mdm::midi
