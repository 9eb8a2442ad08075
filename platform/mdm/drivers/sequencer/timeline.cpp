/*
 * Converts between a song's ticks and microseconds. The constructor merges the tempo changes into
 * points that each hold a tick, its time and the tempo from there on. A lookup finds the last
 * point at or before its argument by binary search and works out the remainder at that tempo, so
 * queries change nothing.
 */
#include "timeline.h"

#include <algorithm>

namespace mdm::midi {

using Wide = unsigned __int128;

Timeline::Timeline(const Song& song) : division_(song.division) {
  struct Change {
    uint64_t tick;
    uint32_t tempo;
  };
  std::vector<Change> changes;
  // Tempo events don't affect an SMPTE division, whose ticks have a fixed length, so its map keeps
  // just the starting point.
  if (!division_.smpte()) {
    for (const auto& track : song.tracks) {
      for (const auto& e : track.events) {
        if (e.kind == EventKind::Tempo) changes.push_back({e.tick, e.value});
      }
    }
  }
  // Tracks in file order at one tick: the later track's change is the one that holds.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.tick < b.tick; });
  // This point at tick 0 guarantees that both binary searches have an element before their result
  // to step back to.
  points_.push_back({0, 0, kDefaultTempo});
  for (const auto& c : changes) {
    Point& last = points_.back();
    if (c.tick == last.tick) {
      last.tempo = c.tempo;
      continue;
    }
    points_.push_back({c.tick, last.micros + span(c.tick - last.tick, last.tempo), c.tempo});
  }
}

uint64_t Timeline::span(uint64_t ticks, uint32_t tempo) const {
  if (division_.smpte()) {
    // At 25 frames of 40 ticks, smpteNum() is 1,000,000 and smpteDen() 1000, so one tick lasts
    // 1000 us.
    return static_cast<uint64_t>(Wide{ticks} * 1'000'000 * smpteDen() / smpteNum());
  }
  return static_cast<uint64_t>(Wide{ticks} * tempo / division_.ticksPerQuarter);
}

// Ticks a second of an SMPTE division, as a fraction: 29 stands for 30 drop,
// 29.97 frames a second.
uint64_t Timeline::smpteNum() const {
  const uint64_t fps = division_.framesPerSecond == 29 ? 30000 : division_.framesPerSecond * 1000u;
  return fps * division_.ticksPerFrame;
}
uint64_t Timeline::smpteDen() const { return division_.framesPerSecond == 29 ? 1001 : 1000; }

const Timeline::Point& Timeline::pointAt(uint64_t tick) const {
  auto it = std::upper_bound(points_.begin(), points_.end(), tick,
                             [](uint64_t t, const Point& p) { return t < p.tick; });
  return *(it - 1);
}

uint64_t Timeline::micros(uint64_t tick) const {
  const Point& p = pointAt(tick);
  return p.micros + span(tick - p.tick, p.tempo);
}

uint64_t Timeline::tickAt(uint64_t micros) const {
  auto it = std::upper_bound(points_.begin(), points_.end(), micros,
                             [](uint64_t m, const Point& p) { return m < p.micros; });
  const Point& p = *(it - 1);
  // span() rounds down, so the plain inverse can fall short: at 480 ticks a quarter and tempo
  // 500000, tick 1 is at 1041 us, yet 1041 * 480 / 500000 gives 0, and the first loop raises it to
  // 1.
  const uint64_t rest = micros - p.micros;
  // The inverse of span(), rounded down, then set right by a step or two.
  uint64_t ticks =
      division_.smpte()
          ? static_cast<uint64_t>(Wide{rest} * smpteNum() / (Wide{1'000'000} * smpteDen()))
          : static_cast<uint64_t>(Wide{rest} * division_.ticksPerQuarter / p.tempo);
  while (span(ticks + 1, p.tempo) <= rest) ++ticks;
  while (ticks > 0 && span(ticks, p.tempo) > rest) --ticks;
  return p.tick + ticks;
}

uint32_t Timeline::tempoAt(uint64_t tick) const { return pointAt(tick).tempo; }

double Timeline::ticksPerQuarter() const {
  if (!division_.smpte()) return division_.ticksPerQuarter;
  // A quarter at the default tempo lasts half a second, hence half the ticks of a second.
  return 0.5 * static_cast<double>(smpteNum()) / static_cast<double>(smpteDen());
}

}  // namespace mdm::midi
