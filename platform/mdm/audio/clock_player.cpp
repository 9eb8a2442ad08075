/*
 * Works out playback from elapsed clock time, with no thread of its own. A play stores a range and
 * a start time, and the current frame is derived from these whenever it is asked for. The end of
 * the range, or a failed read, is noticed only when settle() runs, which state(), wait(), pause()
 * and stop() cause. The public methods take the mutex, and the private helpers rely on it being
 * held.
 */
#include "clock_player.h"

#include <algorithm>
#include <span>

namespace mdm {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;
// A wait sleeps in slices this long, so that a stop from another thread ends
// it promptly.
constexpr uint64_t kWaitSliceMicros = 20'000;
// Frames a reading player takes from its source at a time.
constexpr uint64_t kReadFrames = 4096;

}  // namespace

ClockPlayer::ClockPlayer(std::shared_ptr<SampleSource> source, Clock& clock, bool reads)
    : source_(std::move(source)),
      reads_(reads),
      clock_(clock),
      rate_(std::max<uint32_t>(source_->format().rate, 1)) {}

bool ClockPlayer::readTo(uint64_t frame) {
  if (!reads_) return true;
  const uint32_t channels = std::max<uint32_t>(source_->format().channels, 1);
  while (readTo_ < frame) {
    const uint64_t n = std::min(kReadFrames, frame - readTo_);
    block_.resize(n * channels);
    uint64_t good = 0;
    std::string detail;
    if (!source_->readSome(readTo_, std::span(block_.data(), n * channels), good, detail)) {
      // Ends where the good frames do, as a play to a sound card would.
      error_ = Err::FileReadFailed;
      errorDetail_ = std::move(detail);
      mode_ = Mode::Stopped;
      // With readTo_ at 4096 and 100 good frames, the play ends at 4196.
      position_ = readTo_ + std::min(good, n);
      return false;
    }
    readTo_ += n;
  }
  return true;
}

uint64_t ClockPlayer::playedTo(uint64_t now) const {
  // A clock reading before the start counts as zero, since the unsigned difference would wrap.
  const uint64_t elapsed = now > startedAt_ ? now - startedAt_ : 0;
  // At 44100 Hz, 500,000 microseconds give 22050 frames.
  const uint64_t frames = elapsed * rate_ / kMicrosPerSecond;
  return from_ + std::min(frames, to_ - from_);
}

void ClockPlayer::settle() {
  if (mode_ != Mode::Playing) return;
  const uint64_t at = playedTo(clock_.nowMicros());
  // Reading comes before the end check, so a failure in the last frames is reported instead of a
  // normal end.
  if (!readTo(at)) return;
  if (at >= to_) {
    mode_ = Mode::Stopped;
    position_ = to_;
  }
}

void ClockPlayer::halt() {
  settle();
  // Still playing after settle(), so the position is frozen here; the caller must then change the
  // mode.
  if (mode_ == Mode::Playing) position_ = playedTo(clock_.nowMicros());
}

Err ClockPlayer::play(uint64_t from, uint64_t to, std::string&) {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (from >= to) {
    mode_ = Mode::Stopped;
    position_ = from;
    return Err::Ok;
  }
  mode_ = Mode::Playing;
  from_ = from;
  to_ = to;
  readTo_ = from;
  error_ = Err::Ok;
  startedAt_ = clock_.nowMicros();
  return Err::Ok;
}

void ClockPlayer::pause() {
  std::lock_guard lock(mutex_);
  halt();
  // A play that settle() just ended stays stopped, so resume() cannot restart it.
  if (mode_ == Mode::Playing) mode_ = Mode::Paused;
}

Err ClockPlayer::resume(std::string&) {
  std::lock_guard lock(mutex_);
  if (mode_ != Mode::Paused) return Err::Ok;
  mode_ = Mode::Playing;
  // The range now begins at the paused frame, while to_ still holds the end play() set.
  from_ = position_;
  readTo_ = position_;
  startedAt_ = clock_.nowMicros();
  return Err::Ok;
}

void ClockPlayer::stop() {
  std::lock_guard lock(mutex_);
  halt();
  mode_ = Mode::Stopped;
}

void ClockPlayer::seek(uint64_t frame) {
  std::lock_guard lock(mutex_);
  ++generation_;
  mode_ = Mode::Stopped;
  position_ = frame;
}

PlayState ClockPlayer::state() {
  std::lock_guard lock(mutex_);
  settle();
  if (mode_ == Mode::Playing) return {mode_, playedTo(clock_.nowMicros())};
  return {mode_, position_};
}

Err ClockPlayer::wait(std::string& detail) {
  std::unique_lock lock(mutex_);
  const uint64_t generation = generation_;
  while (true) {
    settle();
    if (generation_ != generation) return Err::Ok;
    if (mode_ != Mode::Playing) {
      if (error_ == Err::Ok) return Err::Ok;
      detail = errorDetail_;
      return error_;
    }
    const uint64_t left = to_ - playedTo(clock_.nowMicros());
    // Rounded up: one frame at 44100 Hz needs 23 microseconds, as 22 would still count as none.
    const uint64_t micros = (left * kMicrosPerSecond + rate_ - 1) / rate_;
    // Unlocked while sleeping, so other threads can pause, stop or seek.
    lock.unlock();
    clock_.sleepMicros(std::min(micros, kWaitSliceMicros));
    lock.lock();
  }
}

}  // namespace mdm
