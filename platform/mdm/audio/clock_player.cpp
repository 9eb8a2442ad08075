#include "clock_player.h"

#include <algorithm>

namespace mdm {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;
// A wait sleeps in slices this long, so that a stop from another thread ends
// it promptly.
constexpr uint64_t kWaitSliceMicros = 20'000;

}  // namespace

ClockPlayer::ClockPlayer(const SampleSource& source, Clock& clock)
    : clock_(clock), rate_(std::max<uint32_t>(source.format().rate, 1)) {}

uint64_t ClockPlayer::playedTo(uint64_t now) const {
  const uint64_t elapsed = now > startedAt_ ? now - startedAt_ : 0;
  const uint64_t frames = elapsed * rate_ / kMicrosPerSecond;
  return from_ + std::min(frames, to_ - from_);
}

void ClockPlayer::settle() {
  if (mode_ == Mode::Playing && playedTo(clock_.nowMicros()) >= to_) {
    mode_ = Mode::Stopped;
    position_ = to_;
  }
}

void ClockPlayer::halt() {
  settle();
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
  startedAt_ = clock_.nowMicros();
  return Err::Ok;
}

void ClockPlayer::pause() {
  std::lock_guard lock(mutex_);
  halt();
  if (mode_ == Mode::Playing) mode_ = Mode::Paused;
}

Err ClockPlayer::resume(std::string&) {
  std::lock_guard lock(mutex_);
  if (mode_ != Mode::Paused) return Err::Ok;
  mode_ = Mode::Playing;
  from_ = position_;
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

Err ClockPlayer::wait(std::string&) {
  std::unique_lock lock(mutex_);
  const uint64_t generation = generation_;
  while (true) {
    settle();
    if (mode_ != Mode::Playing || generation_ != generation) return Err::Ok;
    const uint64_t left = to_ - playedTo(clock_.nowMicros());
    const uint64_t micros = (left * kMicrosPerSecond + rate_ - 1) / rate_;
    lock.unlock();
    clock_.sleepMicros(std::min(micros, kWaitSliceMicros));
    lock.lock();
  }
}

}  // namespace mdm
