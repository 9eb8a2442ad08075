/*
 * Works out a play position from the clock instead of counting frames as they pass. A play stores
 * its range and start time, and playedTo derives the frame from them. No event marks the end of a
 * play: settle turns one whose time has run out into Stopped, so the methods that depend on the
 * current mode call it first.
 */
#include "transport.h"

#include "toc.h"

namespace mdm {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;

}  // namespace

uint32_t ImageTransport::playedTo(uint64_t now) const {
  const uint64_t elapsed = now > startedAt_ ? now - startedAt_ : 0;
  const uint64_t frames = elapsed * kFramesPerSecond / kMicrosPerSecond;
  const uint64_t span = to_ - from_;
  return from_ + static_cast<uint32_t>(frames < span ? frames : span);
}

void ImageTransport::settle() {
  if (mode_ != Mode::Playing) return;
  const uint32_t at = playedTo(clock_.nowMicros());
  if (at >= to_) {
    mode_ = Mode::Stopped;
    position_ = to_;
  }
}

void ImageTransport::play(uint32_t from, uint32_t to) {
  if (from >= to) {
    mode_ = Mode::Stopped;
    position_ = from;
    return;
  }
  mode_ = Mode::Playing;
  from_ = from;
  to_ = to;
  startedAt_ = clock_.nowMicros();
}

void ImageTransport::pause() {
  settle();
  if (mode_ != Mode::Playing) return;
  // This second clock reading may already reach to_; resume then asks for an empty range, which
  // play turns into Stopped.
  position_ = playedTo(clock_.nowMicros());
  mode_ = Mode::Paused;
}

void ImageTransport::resume() {
  if (mode_ != Mode::Paused) return;
  // Playing anew from the paused frame resets the start time, so the time spent paused is not
  // counted.
  play(position_, to_);
}

void ImageTransport::stop() {
  settle();
  if (mode_ == Mode::Playing) position_ = playedTo(clock_.nowMicros());
  mode_ = Mode::Stopped;
}

void ImageTransport::seek(uint32_t frame) {
  mode_ = Mode::Stopped;
  position_ = frame;
}

TransportState ImageTransport::state() {
  settle();
  if (mode_ == Mode::Playing) return {mode_, playedTo(clock_.nowMicros())};
  return {mode_, position_};
}

void ImageTransport::waitUntilDone() {
  settle();
  if (mode_ != Mode::Playing) return;
  // Rounded up because playedTo rounds down: a sleep cut short by a fraction could end one frame
  // before to_.
  const uint64_t end =
      startedAt_ +
      (uint64_t{to_ - from_} * kMicrosPerSecond + kFramesPerSecond - 1) / kFramesPerSecond;
  const uint64_t now = clock_.nowMicros();
  if (end > now) clock_.sleepMicros(end - now);
  settle();
  // A clock that wakes early must not leave the caller with a play still
  // running after a waited play.
  if (mode_ == Mode::Playing) {
    mode_ = Mode::Stopped;
    position_ = to_;
  }
}

}  // namespace mdm
