#include "alsa_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <vector>

#include "sample_pack.h"

namespace mdm {
namespace {

// Frames per read from the source: fewer, larger reads cost less (measured: a
// minute of WAV costs a third less CPU read 32768 frames at a time than 8192).
// The first read is small, so that the first frames reach ALSA soon even from
// a slow disk. What is written to ALSA at a time is only what it has room
// for, so that a stop or a volume change takes effect as soon as the buffer
// allows.
constexpr uint64_t kFirstReadFrames = 4096;
constexpr uint64_t kReadFrames = 32768;
// While the last blocks play out, how often to look whether they have.
constexpr auto kDrainPoll = std::chrono::milliseconds(5);

}  // namespace

AlsaPlayer::AlsaPlayer(std::string output, SampleSource& source)
    : output_(std::move(output)), source_(source), format_(source.format()) {}

AlsaPlayer::~AlsaPlayer() {
  std::lock_guard control(control_);
  halt();
}

Err AlsaPlayer::start(uint64_t from, uint64_t to, std::string& detail) {
  std::unique_ptr<AlsaPcm> pcm =
      AlsaPcm::open(output_, AlsaPcm::Direction::Playback, format_, detail, source_.name());
  std::lock_guard lock(mutex_);
  ++generation_;
  if (!pcm) {
    mode_ = Mode::Stopped;
    position_ = from;
    return Err::CannotOpenOutput;
  }
  pcm_ = std::move(pcm);
  running_ = true;
  mode_ = Mode::Playing;
  from_ = from;
  to_ = to;
  written_ = 0;
  error_ = Err::Ok;
  errorDetail_.clear();
  thread_ = std::thread(&AlsaPlayer::run, this, std::ref(*pcm_));
  return Err::Ok;
}

void AlsaPlayer::halt() {
  halting_ = true;
  source_.interrupt(true);
  if (thread_.joinable()) thread_.join();
  source_.interrupt(false);
  halting_ = false;
}

uint64_t AlsaPlayer::heard() {
  const uint64_t delay = pcm_ ? pcm_->delay() : 0;
  // A tail rung out past the range's end is heard at its end.
  return std::min(to_, from_ + written_ - std::min(delay, written_));
}

namespace {

bool readInto(SampleSource& source, uint64_t first, std::span<int16_t> out, uint64_t& good,
              std::string& detail) {
  return source.readSome(first, out, good, detail);
}
bool readInto(SampleSource& source, uint64_t first, std::span<int32_t> out, uint64_t& good,
              std::string& detail) {
  return source.readWide(first, out, good, detail);
}
bool readInto(SampleSource& source, uint64_t first, std::span<float> out, uint64_t& good,
              std::string& detail) {
  return source.readFloat(first, out, good, detail);
}

// Whether samples of type Sample from a source of `from` go to an output of
// `to` as they are in memory.
template <class Sample>
bool sameInMemory(SampleFormat from, SampleFormat to) {
  if (from != to) return false;
  if constexpr (std::is_same_v<Sample, int16_t>) return to == SampleFormat::S16;
  if constexpr (std::is_same_v<Sample, float>) return to == SampleFormat::Float;
  return to == SampleFormat::S24 || to == SampleFormat::S32;
}

// Floats as a sound card can take them: NaN is silence, and past full scale
// is full scale; the rest keep their bits.
void clipFloats(std::span<float> samples) {
  for (float& v : samples) {
    if (!(v >= -1.0f && v <= 1.0f)) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
  }
}

void pack(std::span<const int16_t> in, uint32_t bits, SampleFormat to, std::byte* out) {
  const std::vector<int32_t> wide(in.begin(), in.end());
  packSamples(wide, bits, to, out);
}
void pack(std::span<const int32_t> in, uint32_t bits, SampleFormat to, std::byte* out) {
  packSamples(in, bits, to, out);
}
void pack(std::span<const float> in, uint32_t, SampleFormat to, std::byte* out) {
  packSamples(in, to, out);
}

}  // namespace

void AlsaPlayer::run(AlsaPcm& pcm) {
  switch (format_.sample) {
    case SampleFormat::S16:
      return feed<int16_t>(pcm);
    case SampleFormat::Float:
      return feed<float>(pcm);
    default:
      return feed<int32_t>(pcm);
  }
}

template <class Sample>
void AlsaPlayer::feed(AlsaPcm& pcm) {
  const size_t channels = format_.channels;
  const uint32_t bits = sampleBits(format_.sample);
  const SampleFormat output = pcm.format().sample;
  const bool direct = sameInMemory<Sample>(format_.sample, output);
  std::vector<Sample> block(kReadFrames * channels);
  std::vector<std::byte> packed;
  uint64_t at = 0;
  uint64_t to = 0;
  {
    std::lock_guard lock(mutex_);
    at = from_;
    to = to_;
  }
  Err error = Err::Ok;
  std::string detail;
  // Hands `samples` to the output at the volume in force, packed as the
  // output takes them.
  const auto send = [&](std::span<Sample> samples) {
    Volume volume;
    {
      std::lock_guard lock(mutex_);
      volume = volume_;
    }
    if constexpr (std::is_same_v<Sample, float>) clipFloats(samples);
    applyVolume(volume, format_.channels, samples);
    const void* data = samples.data();
    if (!direct) {
      packed.resize(samples.size() * sampleBytes(output));
      pack(samples, bits, output, packed.data());
      data = packed.data();
    }
    return pcm.write(data, samples.size() / channels, detail);
  };
  uint64_t readTo = at;  // the block holds the frames [readTo - read, readTo)
  uint64_t read = 0;
  uint64_t readFrames = kFirstReadFrames;
  while (at < to && !halting_) {
    if (at == readTo) {
      read = std::min(readFrames, to - at);
      readFrames = kReadFrames;
      uint64_t good = 0;
      if (!readInto(source_, at, std::span(block.data(), read * channels), good, detail)) {
        // What was read before the failure plays; the error follows it.
        error = Err::FileReadFailed;
        if (good == 0) break;
        read = std::min(good, read);
        to = at + read;
      }
      readTo = at + read;
    }
    const int64_t room = pcm.room(detail);
    if (room < 0) {
      error = Err::OutputFailed;
      break;
    }
    if (room == 0) continue;
    const uint64_t n = std::min(static_cast<uint64_t>(room), readTo - at);
    if (!send(std::span(block.data() + (at - (readTo - read)) * channels, n * channels))) {
      error = Err::OutputFailed;
      break;
    }
    at += n;
    std::lock_guard lock(mutex_);
    written_ += n;
  }
  // What rings out past the end (a synthesizer's release) belongs to the play;
  // only a synthesizer has one, and it makes 16-bit samples.
  if constexpr (std::is_same_v<Sample, int16_t>) {
    uint64_t tail = 0;
    uint64_t tailAt = 0;
    while (error == Err::Ok && !halting_) {
      if (tailAt == tail) {
        tail = source_.tail(std::span(block.data(), kFirstReadFrames * channels));
        tailAt = 0;
        if (tail == 0) break;
      }
      const int64_t room = pcm.room(detail);
      if (room < 0) {
        error = Err::OutputFailed;
        break;
      }
      const uint64_t n = std::min(static_cast<uint64_t>(room), tail - tailAt);
      if (!send(std::span(block.data() + tailAt * channels, n * channels))) {
        error = Err::OutputFailed;
        break;
      }
      tailAt += n;
      std::lock_guard lock(mutex_);
      written_ += n;
    }
  }
  // The play is over when the listener has heard its last frame, also the
  // last one before a read failed.
  if (error != Err::OutputFailed) {
    while (!halting_ && pcm.delay() > 0) std::this_thread::sleep_for(kDrainPoll);
    if (!halting_) pcm.drain();
  }
  std::lock_guard lock(mutex_);
  position_ = heard();
  if (halting_) pcm.drop();
  pcm_.reset();
  running_ = false;
  mode_ = Mode::Stopped;
  error_ = error;
  errorDetail_ = std::move(detail);
  ended_.notify_all();
}

Err AlsaPlayer::play(uint64_t from, uint64_t to, std::string& detail) {
  std::lock_guard control(control_);
  halt();
  if (from >= to) {
    std::lock_guard lock(mutex_);
    ++generation_;
    mode_ = Mode::Stopped;
    position_ = from;
    return Err::Ok;
  }
  return start(from, to, detail);
}

void AlsaPlayer::pause() {
  std::lock_guard control(control_);
  bool playing = false;
  {
    std::lock_guard lock(mutex_);
    playing = running_;
  }
  halt();
  std::lock_guard lock(mutex_);
  if (playing && position_ < to_) mode_ = Mode::Paused;
}

Err AlsaPlayer::resume(std::string& detail) {
  std::lock_guard control(control_);
  uint64_t from = 0;
  uint64_t to = 0;
  {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Paused) return Err::Ok;
    from = position_;
    to = to_;
  }
  halt();
  return start(from, to, detail);
}

void AlsaPlayer::stop() {
  std::lock_guard control(control_);
  halt();
  std::lock_guard lock(mutex_);
  mode_ = Mode::Stopped;
}

void AlsaPlayer::seek(uint64_t frame) {
  std::lock_guard control(control_);
  halt();
  std::lock_guard lock(mutex_);
  ++generation_;
  mode_ = Mode::Stopped;
  position_ = frame;
}

PlayState AlsaPlayer::state() {
  std::lock_guard lock(mutex_);
  if (running_) return {Mode::Playing, heard()};
  return {mode_, position_};
}

Err AlsaPlayer::wait(std::string& detail) {
  std::unique_lock lock(mutex_);
  const uint64_t generation = generation_;
  ended_.wait(lock, [&] { return !running_ || generation_ != generation; });
  if (generation_ != generation || error_ == Err::Ok) return Err::Ok;
  detail = errorDetail_;
  return error_;
}

void AlsaPlayer::setVolume(const Volume& volume) {
  std::lock_guard lock(mutex_);
  volume_ = volume;
}

}  // namespace mdm
