/*
 * Turns successive play positions into notices for the marks and cue points passed between them.
 * Each forward step covers the span after last_ up to and including the new position, then moves
 * last_ there, so a point is not told twice in one pass.
 */
#include "position_advice.h"

#include <algorithm>

namespace mdm {

bool PositionAdvice::addCue(uint64_t at, Notice to) {
  // Dropping a cue point at the same place first lets it be replaced even when the table is full.
  removeCue(at);
  if (cues_.size() == kMaxCuePoints) return false;
  cues_.emplace_back(at, std::move(to));
  return true;
}

void PositionAdvice::removeCue(uint64_t at) {
  std::erase_if(cues_, [at](const auto& cue) { return cue.first == at; });
}

Notice PositionAdvice::notice(const Notice& to, uint32_t result, uint64_t position) {
  Notice n = to;
  n.result = result;
  n.position = static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX));
  return n;
}

void PositionAdvice::observe(uint64_t position, std::vector<Notice>& out) {
  if (!started_ || position < last_) {
    started_ = true;
    last_ = position;
    return;
  }
  std::vector<Notice> passed;
  if (every_ != 0 && position > last_) {
    // First multiple strictly after last_: with every_ 100, last_ 250 and position 500, first is
    // 300 and count 3.
    const uint64_t first = (last_ / every_ + 1) * every_;
    if (first <= position) {
      const uint64_t count = (position - first) / every_ + 1;
      const uint64_t skipped = count > kMaxMarksAtOnce ? count - kMaxMarksAtOnce : 0;
      for (uint64_t k = skipped; k < count; ++k)
        passed.push_back(notice(markTo, MDM_NOTIFY_POSITION, first + k * every_));
    }
  }
  for (const auto& [at, to] : cues_) {
    if (at > last_ && at <= position) passed.push_back(notice(to, MDM_NOTIFY_CUEPOINT, at));
  }
  // In the order the play passed them; a mark before a cue point at one place.
  std::stable_sort(passed.begin(), passed.end(),
                   [](const Notice& a, const Notice& b) { return a.position < b.position; });
  for (Notice& n : passed) out.push_back(std::move(n));
  last_ = position;
}

}  // namespace mdm
