#include "deemphasized_audio.h"

#include <algorithm>
#include <type_traits>

#include "language/toc.h"
#include "sector_reader.h"

namespace mdm {
namespace {

// Frames read ahead of a read that does not follow the last one, to settle
// the filter: its memory fades by 0.62 a frame, below 1e-13 after 64.
constexpr uint64_t kSettleFrames = 64;

}  // namespace

void DeemphasizedAudio::follow(const Toc& toc, bool on) {
  std::vector<Range> ranges;
  for (const TrackEntry& t : toc.tracks) {
    if (!on || !t.audio() || (t.control & kControlPreEmphasis) == 0) continue;
    const uint32_t start = &t == &toc.tracks.front() ? kPregapFrames : t.start;
    ranges.push_back(
        {sampleOfFrame(start, samplesPerFrame_), sampleOfFrame(toc.trackEnd(t), samplesPerFrame_)});
  }
  std::lock_guard lock(mutex_);
  ranges_ = std::move(ranges);
  next_ = UINT64_MAX;
}

bool DeemphasizedAudio::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  uint64_t good = 0;
  return readSome(first, out, good, detail);
}

bool DeemphasizedAudio::readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                                 std::string& detail) {
  return readAs(first, out, good, detail,
                [this](uint64_t at, std::span<int16_t> to, uint64_t& g, std::string& d) {
                  return audio_.readSome(at, to, g, d);
                });
}

bool DeemphasizedAudio::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                                 std::string& detail) {
  return readAs(first, out, good, detail,
                [this](uint64_t at, std::span<int32_t> to, uint64_t& g, std::string& d) {
                  return audio_.readWide(at, to, g, d);
                });
}

bool DeemphasizedAudio::readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                                  std::string& detail) {
  return readAs(first, out, good, detail,
                [this](uint64_t at, std::span<float> to, uint64_t& g, std::string& d) {
                  return audio_.readFloat(at, to, g, d);
                });
}

template <typename Sample, typename Read>
bool DeemphasizedAudio::readAs(uint64_t first, std::span<Sample> out, uint64_t& good,
                               std::string& detail, Read read) {
  std::lock_guard lock(mutex_);
  const uint64_t channels = format().channels;
  const uint64_t count = out.size() / channels;
  const uint64_t end = first + count;
  const auto touched = [&](const Range& r) { return r.begin < end && first < r.end; };
  if (std::none_of(ranges_.begin(), ranges_.end(), touched)) {
    next_ = UINT64_MAX;
    return read(first, out, good, detail);
  }
  // A read that does not follow on from the last starts the filter afresh,
  // a little ahead of it.
  uint64_t settle = 0;
  if (first != next_) {
    filter_.reset();
    settle = std::min(first, kSettleFrames);
  }
  std::vector<Sample> scratch((settle + count) * channels);
  const bool ok = read(first - settle, std::span<Sample>(scratch), good, detail);
  good = good > settle ? good - settle : 0;
  // Each stretch of a flagged track is filtered; a stretch that is not starts
  // the filter from silence again, as the next flagged track must.
  uint64_t at = first - settle;
  while (at < end) {
    const auto r = std::find_if(ranges_.begin(), ranges_.end(), [&](const Range& range) {
      return at < range.end && range.begin < end;
    });
    const uint64_t from = r == ranges_.end() ? end : std::max(at, r->begin);
    if (from > at) filter_.reset();
    if (from == end) break;
    const uint64_t to = std::min(end, r->end);
    const std::span<Sample> part(scratch.data() + (from - (first - settle)) * channels,
                                 (to - from) * channels);
    if constexpr (std::is_same_v<Sample, int32_t>) {
      filter_.apply(part, sampleBits(format().sample));
    } else {
      filter_.apply(part);
    }
    at = to;
  }
  std::copy(scratch.begin() + static_cast<ptrdiff_t>(settle * channels), scratch.end(),
            out.begin());
  next_ = ok ? end : UINT64_MAX;
  return ok;
}

}  // namespace mdm
