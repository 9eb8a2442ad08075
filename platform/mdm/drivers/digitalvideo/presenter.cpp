/*
 * Plays a range of video frames in step with the player's sample clock on a worker thread. A
 * caller leaves the range in next_, the loop takes it up, and each decoded frame is held until its
 * sample is reached, then shown or dropped. One mutex guards the flags, counts and error shared
 * with callers. running_ stays true from start until the range is done with, which is what halt
 * and wait sleep on.
 */
#include "presenter.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "language/detail_text.h"

namespace mdm {
namespace {

// The longest one look at the clock sleeps, so that a halt is prompt.
constexpr uint64_t kSliceMicros = 10'000;

struct FrameDeleter {
  const Ffmpeg* ff;
  void operator()(AVFrame* frame) const { ff->util->av_frame_free(&frame); }
};

}  // namespace

// Halting first leaves the thread idle, so the counts and the error can be reset without the last
// range writing to them. The thread is kept from range to range; after a close it is made anew,
// hence closing_ is cleared here.
void Presenter::start(int64_t first, int64_t end, FrameOutput* output) {
  halt();
  {
    std::lock_guard lock(mutex_);
    halting_ = false;
    running_ = true;
    dropped_ = 0;
    unshown_ = first;
    error_ = Err::Ok;
    errorDetail_.clear();
    next_ = Range{first, end, output};
    if (!thread_.joinable()) {
      closing_ = false;
      thread_ = std::thread([this] { loop(); });
    }
  }
  changed_.notify_all();
}

void Presenter::halt() {
  std::unique_lock lock(mutex_);
  halting_ = true;
  // A range the thread has not taken up yet ends here.
  if (next_) {
    next_.reset();
    running_ = false;
  }
  changed_.notify_all();
  // Once this returns, run() has ended and no longer uses the range's output. halting_ stays set
  // until the next start.
  changed_.wait(lock, [this] { return !running_; });
}

void Presenter::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    halting_ = true;
    next_.reset();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  // A range removed above before the thread took it up would otherwise leave running_ true and
  // wait() blocked.
  running_ = false;
  changed_.notify_all();
}

void Presenter::loop() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (next_) {
      const Range range = *next_;
      next_.reset();
      // run() locks the mutex itself, and halt() must be able to set its flag meanwhile.
      lock.unlock();
      run(range);
      lock.lock();
      running_ = false;
      changed_.notify_all();
      continue;
    }
    changed_.wait(lock, [this] { return closing_ || next_.has_value(); });
  }
}

Err Presenter::wait(std::string& detail) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
  if (error_ != Err::Ok) detail = errorDetail_;
  return error_;
}

uint64_t Presenter::dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

int64_t Presenter::unshown() {
  std::lock_guard lock(mutex_);
  return unshown_;
}

void Presenter::fail(Err error, std::string detail) {
  std::lock_guard lock(mutex_);
  error_ = error;
  errorDetail_ = std::move(detail);
}

bool Presenter::waitFor(int64_t index, bool& late) {
  const uint64_t due = timing_.sampleOf(index);
  // The grace before a frame is late: with one due at sample 3200 and the next at 4800, the clock
  // at 4800 is still in time, at 4801 late.
  const uint64_t frameTime = timing_.sampleOf(index + 1) - due;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      if (halting_) return false;
    }
    const PlayState state = player_.state();
    if (state.mode == Mode::Paused) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::microseconds(kSliceMicros), [this] { return halting_; });
      continue;
    }
    if (state.mode == Mode::Playing && state.frame < due) {
      // The division rounds down, so 1 is added: 100 samples at 44100 Hz give 2267 + 1
      // microseconds. Longer waits are cut to a slice, after which the halt flag and the player
      // are looked at again.
      const uint64_t micros = (due - state.frame) * 1'000'000 / timing_.rate + 1;
      clock_.sleepMicros(std::min(micros, kSliceMicros));
      continue;
    }
    // Past the end of the sound's range every frame left is late.
    late = state.mode != Mode::Playing || state.frame > due + frameTime;
    return true;
  }
}

void Presenter::run(const Range& range) {
  const int64_t first = range.first;
  const int64_t end = range.end;
  FrameOutput* const output = range.output;
  const Ffmpeg& ff = track_.ff();
  std::unique_ptr<AVFrame, FrameDeleter> frame(ff.util->av_frame_alloc(), FrameDeleter{&ff});
  std::string detail;
  auto damaged = [&](int64_t index) {
    // Damage placed before the first frame has a negative index and is told as time 0.
    const uint64_t ms = timing_.msOf(timing_.sampleOf(std::max<int64_t>(index, 0)));
    player_.stop();
    fail(Err::FileReadFailed, damageText(ms, detail, track_.path()));
  };
  if (!frame) {
    fail(Err::OutOfMemory, "No memory to decode the movie.");
  } else if (track_.seekTo(first, detail) != Err::Ok) {
    if (track_.damagedAt() < end) damaged(track_.damagedAt());
  } else {
    // Follows the frames' own indexes, not their number: after frame 5 it is 6 even if 4 never
    // came. The loop ends at the range's last frame without decoding another.
    for (int64_t expected = first; expected < end;) {
      int64_t index = 0;
      bool finished = false;
      if (track_.next(frame.get(), index, finished, detail) != Err::Ok) {
        // Damage past the range, which the decoder met reading ahead, is
        // another play's.
        if (index < end) damaged(index);
        break;
      }
      if (finished || index >= end) break;
      if (index < first) continue;
      const MovieInfo& info = track_.info();
      if (frame->width != info.width || frame->height != info.height) {
        detail = "the picture changes its size";
        damaged(index);
        break;
      }
      expected = index + 1;
      bool late = false;
      if (!waitFor(index, late)) break;
      {
        // A halt waits for the frame's presenting to end.
        std::lock_guard lock(mutex_);
        // Set for dropped frames too. A halt while frame 7 is awaited leaves this at 7 if 6 was
        // the last one out.
        unshown_ = index + 1;
      }
      if (output == nullptr) continue;
      if (late && !output->keepsEveryFrame()) {
        std::lock_guard lock(mutex_);
        ++dropped_;
        continue;
      }
      if (Err e = output->present(*frame, detail); e != Err::Ok) {
        player_.stop();
        fail(e, detail);
        break;
      }
    }
  }
}

}  // namespace mdm
