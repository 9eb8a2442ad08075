/*
 * Captures sound block by block on a worker thread and appends it to a recording. start() joins
 * the thread of an earlier recording, opens the input and launches run(), which loops over read,
 * convert, meter and put until the count is reached, halting_ is set or a step fails. control_
 * keeps start() and stop() apart, while mutex_ guards the state that run() shares with position(),
 * recording() and wait().
 */
#include "recorder.h"

#include <algorithm>
#include <vector>

#include "audio/sample_pack.h"

namespace mdm {
namespace {

// Also how often halting_ is looked at and the level renewed: at 44100 frames a second, about
// every 23 ms.
constexpr uint64_t kBlockFrames = 1024;

// What the input is asked for: the recording's depth. One it refuses is
// opened at the nearest it takes and converted.
SampleFormat captureFormat(uint32_t bits) {
  switch (bits) {
    case 8:
      return SampleFormat::S8;
    case 24:
      return SampleFormat::S24_3;
    case 32:
      return SampleFormat::S32;
    default:
      return SampleFormat::S16;
  }
}

}  // namespace

Recorder::Recorder(std::string input, std::shared_ptr<Recording> recording)
    : input_(std::move(input)), recording_(std::move(recording)) {}

// A std::thread destroyed while still joinable would end the process.
Recorder::~Recorder() { stop(); }

Err Recorder::start(uint64_t at, std::optional<uint64_t> frames, bool insert, std::string& detail) {
  std::lock_guard control(control_);
  halting_ = true;
  // Joined without mutex_, which run() needs in order to finish.
  if (thread_.joinable()) thread_.join();
  halting_ = false;
  level_ = 0;
  PcmFormat format = recording_->format();
  format.sample = captureFormat(recording_->bits());
  auto pcm = AlsaPcm::open(input_, AlsaPcm::Direction::Capture, format, detail);
  if (!pcm) return Err::CannotOpenInput;
  std::lock_guard lock(mutex_);
  pcm_ = std::move(pcm);
  // Set before the thread exists, so a wait() right after start() does not return early.
  running_ = true;
  at_ = at;
  error_ = Err::Ok;
  errorDetail_.clear();
  thread_ = std::thread(&Recorder::run, this, std::ref(*pcm_), frames, insert);
  return Err::Ok;
}

void Recorder::run(AlsaPcm& pcm, std::optional<uint64_t> frames, bool insert) {
  const uint32_t channels = recording_->format().channels;
  const uint32_t bits = recording_->bits();
  const SampleFormat taken = pcm.format().sample;
  std::vector<std::byte> raw(kBlockFrames * channels * sampleBytes(taken));
  std::vector<int32_t> block(kBlockFrames * channels);
  const int64_t full = (int64_t{1} << (bits - 1)) - 1;
  uint64_t left = frames.value_or(UINT64_MAX);
  Err error = Err::Ok;
  std::string detail;
  while (left > 0 && !halting_) {
    const uint64_t n = std::min(kBlockFrames, left);
    const std::span<int32_t> samples(block.data(), n * channels);
    if (!pcm.read(raw.data(), n, detail)) {
      error = Err::InputFailed;
      break;
    }
    unpackSamples(raw.data(), taken, bits, samples);
    int64_t peak = 0;
    // In 64 bits, as the lowest 32-bit sample has no positive counterpart in 32.
    for (int32_t s : samples) peak = std::max(peak, s < 0 ? -int64_t{s} : int64_t{s});
    // At 16 bits full is 32767: a peak of 16384 gives 50, and 32768 is capped to give 100.
    level_ = static_cast<uint32_t>(std::min(peak, full) * 100 / full);
    std::lock_guard lock(mutex_);
    if (!recording_->put(at_, samples, insert, detail)) {
      error = Err::SystemFailure;
      break;
    }
    at_ += n;
    left -= n;
  }
  std::lock_guard lock(mutex_);
  // Ends the object `pcm` refers to, so nothing may use it from here on.
  pcm_.reset();
  running_ = false;
  error_ = error;
  errorDetail_ = std::move(detail);
  ended_.notify_all();
}

void Recorder::stop() {
  std::lock_guard control(control_);
  halting_ = true;
  if (thread_.joinable()) thread_.join();
  halting_ = false;
}

bool Recorder::recording() {
  std::lock_guard lock(mutex_);
  return running_;
}

uint64_t Recorder::position() {
  std::lock_guard lock(mutex_);
  return at_;
}

Err Recorder::wait(std::string& detail) {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return !running_; });
  if (error_ == Err::Ok) return Err::Ok;
  detail = errorDetail_;
  return error_;
}

}  // namespace mdm
