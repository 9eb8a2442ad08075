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

AlsaPlayer::AlsaPlayer(std::string output, std::shared_ptr<SampleSource> source)
    : output_(std::move(output)),
      held_(std::move(source)),
      source_(*held_),
      format_(source_.format()) {}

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
  releasing_ = false;
  std::lock_guard lock(mutex_);
  pausing_ = false;
}

bool AlsaPlayer::releaseAt(Mode mode) {
  std::lock_guard lock(mutex_);
  if (!source_.rampsDown() || format_.sample != SampleFormat::S16) return false;
  if (running_ && !releasing_) {
    position_ = heard();
    mode_ = position_ < to_ ? mode : Mode::Stopped;
    releasing_ = true;
    // The play is over for whoever waits on it; the release sounds on.
    running_ = false;
    ended_.notify_all();
  } else if (mode == Mode::Stopped) {
    mode_ = Mode::Stopped;
  }
  return true;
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

namespace {

// A cut ramps the sound down over 5 ms; a stop crossfades the song into its
// release over as long.
constexpr uint64_t kRampMillis = 5;
// Frames kept of what was last handed to ALSA, to ramp what can be taken back:
// more than the buffer holds.
constexpr uint64_t kKeptFrames = 8192;

// The last frames written, as written (volume applied), oldest first; none
// unless `used`.
class Kept {
 public:
  Kept(size_t channels, bool used)
      : channels_(channels), ring_(used ? kKeptFrames * channels : 0) {}
  void add(std::span<const int16_t> samples) {
    const size_t keep = std::min(samples.size(), ring_.size());
    for (const int16_t v : samples.last(keep)) {
      ring_[next_] = v;
      next_ = (next_ + 1) % ring_.size();
    }
    held_ = std::min(ring_.size(), held_ + keep);
  }
  uint64_t frames() const { return held_ / channels_; }
  // The frames from `back` frames before the end on, as many as fit in `out`.
  void copy(uint64_t back, std::span<int16_t> out) const {
    size_t at = (next_ + ring_.size() - back * channels_) % ring_.size();
    for (int16_t& v : out) {
      v = ring_[at];
      at = (at + 1) % ring_.size();
    }
  }

 private:
  size_t channels_;
  std::vector<int16_t> ring_;
  size_t next_ = 0;
  size_t held_ = 0;
};

// Scales frame i of `samples` (of `frames`) by (frames - 1 - i) / frames down
// to silence on its last frame; `mix`, when given, rises the other way.
void ramp(std::span<int16_t> samples, size_t channels, std::span<const int16_t> mix = {}) {
  const size_t frames = samples.size() / channels;
  for (size_t i = 0; i < frames; ++i) {
    const float down = static_cast<float>(frames - 1 - i) / static_cast<float>(frames);
    for (size_t c = 0; c < channels; ++c) {
      float v = static_cast<float>(samples[i * channels + c]) * down;
      if (!mix.empty()) v += static_cast<float>(mix[i * channels + c]) * (1.0f - down);
      samples[i * channels + c] =
          static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
    }
  }
}

}  // namespace

template <class Sample>
void AlsaPlayer::feed(AlsaPcm& pcm) {
  const size_t channels = format_.channels;
  const uint32_t bits = sampleBits(format_.sample);
  const SampleFormat output = pcm.format().sample;
  const bool direct = sameInMemory<Sample>(format_.sample, output);
  constexpr bool kWide = !std::is_same_v<Sample, int16_t>;
  // Only a synthesizer ramps down, and it makes 16-bit samples.
  const bool ramps = !kWide && source_.rampsDown();
  const uint64_t rampFrames = std::max<uint64_t>(1, format_.rate * kRampMillis / 1000);
  Kept kept(channels, ramps);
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
  // Hands `samples` to ALSA, at the volume; false when the output failed.
  auto write = [&](std::span<Sample> samples, bool scale = true) {
    Volume volume;
    {
      std::lock_guard lock(mutex_);
      volume = volume_;
    }
    if (scale) {
      if constexpr (std::is_same_v<Sample, int32_t>) {
        applyVolume(volume, format_.channels, samples, sampleBits(format_.sample));
      } else {
        applyVolume(volume, format_.channels, samples);
      }
    }
    const void* data = samples.data();
    if (!direct) {
      packed.resize(samples.size() * sampleBytes(output));
      pack(samples, bits, output, packed.data());
      data = packed.data();
    }
    const uint64_t n = samples.size() / channels;
    if (!pcm.write(data, n, detail)) {
      error = Err::OutputFailed;
      return false;
    }
    if constexpr (!kWide) {
      if (ramps) kept.add(samples);
    }
    std::lock_guard lock(mutex_);
    written_ += n;
    return true;
  };
  uint64_t readTo = at;  // the block holds the frames [readTo - read, readTo)
  uint64_t read = 0;
  uint64_t readFrames = kFirstReadFrames;
  while (at < to && !halting_ && !releasing_) {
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
      if (halting_) break;  // what the read left is not to be heard
    }
    const int64_t room = pcm.room(detail);
    if (room < 0) {
      error = Err::OutputFailed;
      break;
    }
    if (room == 0) continue;
    const uint64_t n = std::min(static_cast<uint64_t>(room), readTo - at);
    const std::span<Sample> samples(block.data() + (at - (readTo - read)) * channels, n * channels);
    if constexpr (std::is_same_v<Sample, float>) clipFloats(samples);
    if (!write(samples)) break;
    at += n;
  }
  // What the synthesizer would have played on, unheard, once a stop ends
  // the song where it is: its release takes over across a crossfade.
  std::vector<Sample> ahead;
  if constexpr (!kWide) {
    if (ramps && error == Err::Ok && !halting_ && releasing_ && at < to) {
      const uint64_t n = std::min(rampFrames, readTo - at);
      const auto* first = block.data() + (at - (readTo - read)) * channels;
      ahead.assign(first, first + n * channels);
      source_.release();
    }
  }
  // What rings out past the end (a synthesizer's release) belongs to the play.
  if constexpr (!kWide) {
    uint64_t tail = 0;
    uint64_t tailAt = 0;
    size_t mixed = 0;  // frames of `ahead` crossfaded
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
      uint64_t n = std::min(static_cast<uint64_t>(room), tail - tailAt);
      const size_t fading = ahead.size() / channels - mixed;
      if (fading > 0) n = std::min<uint64_t>(n, fading);
      const std::span<Sample> samples(block.data() + tailAt * channels, n * channels);
      if (fading > 0) {
        // The song fades out as its release fades in.
        std::span<int16_t> out(ahead.data() + mixed * channels, n * channels);
        std::vector<int16_t> song(out.begin(), out.end());
        const size_t total = ahead.size() / channels;
        for (size_t i = 0; i < n; ++i) {
          const float up = static_cast<float>(mixed + i + 1) / static_cast<float>(total + 1);
          for (size_t c = 0; c < channels; ++c) {
            const float v = static_cast<float>(samples[i * channels + c]) * up +
                            static_cast<float>(song[i * channels + c]) * (1.0f - up);
            samples[i * channels + c] = static_cast<int16_t>(std::lround(v));
          }
        }
        mixed += n;
      }
      if (!write(samples)) break;
      tailAt += n;
    }
    if (error == Err::Ok && !halting_ && mixed < ahead.size() / channels) {
      // Nothing rang out: the song alone ramps down.
      std::span<int16_t> rest(ahead.data() + mixed * channels, ahead.size() - mixed * channels);
      ramp(rest, channels);
      write(rest);
    }
  }
  // The play is over when the listener has heard its last frame, also the
  // last one before a read failed.
  if (error != Err::OutputFailed) {
    while (!halting_ && pcm.delay() > 0) std::this_thread::sleep_for(kDrainPoll);
    if (!halting_) pcm.drain();
  }
  std::unique_lock lock(mutex_);
  const bool released = releasing_;
  if (!released) position_ = heard();
  if (halting_ && ramps && error != Err::OutputFailed) {
    lock.unlock();
    if constexpr (!kWide) {
      // What sounds is cut: the frames ALSA can take back are taken back, and
      // from there the sound ramps down to silence, from what was written and
      // what the source goes on to.
      const uint64_t back = pcm.rewind(kept.frames());
      std::vector<int16_t> down(rampFrames * channels);
      const uint64_t old = std::min(back, rampFrames);
      kept.copy(back, std::span(down.data(), old * channels));
      std::span<int16_t> fresh(down.data() + old * channels, (rampFrames - old) * channels);
      const uint64_t made = fresh.empty() ? 0 : source_.fade(fresh);
      std::fill(fresh.begin() + static_cast<ptrdiff_t>(made * channels), fresh.end(), int16_t{0});
      Volume volume;
      {
        std::lock_guard guard(mutex_);
        volume = volume_;
      }
      applyVolume(volume, format_.channels, fresh);
      ramp(down, channels);
      if (write(down, false)) pcm.drain();
    }
    lock.lock();
  } else if (halting_) {
    pcm.drop();
  }
  pcm_.reset();
  running_ = false;
  if (!released) {
    mode_ = pausing_ && position_ < to_ ? Mode::Paused : Mode::Stopped;
    error_ = error;
    errorDetail_ = std::move(detail);
  }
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
  if (releaseAt(Mode::Paused)) return;
  {
    // Paused as the run ends, so that a wait it ends finds it paused.
    std::lock_guard lock(mutex_);
    pausing_ = running_;
  }
  halt();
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
  if (releaseAt(Mode::Stopped)) return;
  halt();
  std::lock_guard lock(mutex_);
  mode_ = Mode::Stopped;
}

void AlsaPlayer::cut() {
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
