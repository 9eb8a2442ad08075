// A song's ticks on the clock: its merged tempo map (every track's tempo
// changes, in tick order) or its SMPTE division.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"

namespace mdm::midi {

// Microseconds per quarter note until the file says otherwise: 120 beats a minute.
inline constexpr uint32_t kDefaultTempo = 500000;

class Timeline {
 public:
  explicit Timeline(const Song& song);

  // Microseconds from the start of the song to `tick`.
  uint64_t micros(uint64_t tick) const;
  // The last tick at or before `micros`.
  uint64_t tickAt(uint64_t micros) const;
  // Microseconds per quarter note in force at `tick`.
  uint32_t tempoAt(uint64_t tick) const;
  // Ticks per quarter note; for an SMPTE division, as many as make a quarter
  // at the default tempo.
  double ticksPerQuarter() const;
  const Division& division() const { return division_; }

 private:
  struct Point {
    uint64_t tick;
    uint64_t micros;
    uint32_t tempo;
  };
  const Point& pointAt(uint64_t tick) const;
  uint64_t span(uint64_t ticks, uint32_t tempo) const;
  uint64_t smpteNum() const;
  uint64_t smpteDen() const;

  Division division_;
  std::vector<Point> points_;  // from tick 0; one per tempo change
};

}  // namespace mdm::midi
