// What a device's play is to tell as it passes points: a mark every N
// (setpositionadvise) and cue points (setcuepoint), in the device's time
// format. Fed the position as the play moves, it gives the notices due.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "notifications.h"

namespace mdm {

class PositionAdvice {
 public:
  static constexpr size_t kMaxCuePoints = 64;
  // More marks than this passed at once (a long step) are told as the last.
  static constexpr size_t kMaxMarksAtOnce = 16;

  // Whom the marks are told to, as setpositionadvise was given.
  Notice markTo;

  void setEvery(uint64_t every) { every_ = every; }
  // Told to `to`, as its setcuepoint was given. False when the device has
  // as many cue points as it may.
  bool addCue(uint64_t at, Notice to);
  void removeCue(uint64_t at);
  bool empty() const { return every_ == 0 && cues_.empty(); }

  // The play stands at `position`: the marks and cue points passed since the
  // last call go to `out`. The first call, and a move back, only take note.
  void observe(uint64_t position, std::vector<Notice>& out);
  // The device stands at `position` without playing (a seek, a stop): only
  // a play tells what it passes.
  void note(uint64_t position) {
    started_ = true;
    last_ = position;
  }

 private:
  static Notice notice(const Notice& to, uint32_t result, uint64_t position);

  uint64_t every_ = 0;
  std::vector<std::pair<uint64_t, Notice>> cues_;
  bool started_ = false;
  uint64_t last_ = 0;
};

}  // namespace mdm
