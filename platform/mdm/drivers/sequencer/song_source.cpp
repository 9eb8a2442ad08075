#include "song_source.h"

#include <algorithm>
#include <cmath>

namespace mdm {

SongSource::SongSource(midi::Song song) : song_(std::move(song)), timeline_(song_) {
  cursor_.resize(song_.tracks.size());
}

uint64_t SongSource::frames() const { return frameOf(song_.endTick); }

// The first frame at or after the tick, so that the frame reads back as it.
uint64_t SongSource::frameOf(uint64_t tick) const {
  using Wide = unsigned __int128;
  const uint64_t micros = timeline_.micros(tick);
  const double speed = speed_;
  if (speed == 1.0) return static_cast<uint64_t>((Wide{micros} * kRate + 999'999) / 1'000'000);
  return static_cast<uint64_t>(std::ceil(static_cast<double>(micros) / speed * kRate / 1e6));
}

uint64_t SongSource::tickOf(uint64_t frame) const {
  using Wide = unsigned __int128;
  const Wide micros = Wide{frame} * 1'000'000 / kRate;
  const double speed = speed_;
  if (speed == 1.0) return timeline_.tickAt(static_cast<uint64_t>(micros));
  return timeline_.tickAt(static_cast<uint64_t>(static_cast<double>(micros) * speed));
}

void SongSource::attach(std::shared_ptr<Soundfont> soundfont) {
  std::lock_guard lock(mutex_);
  if (!synth_) synth_ = std::make_unique<Synth>(std::move(soundfont));
  synth_->prepare();
  stale_ = true;
  attached_ = true;
}

bool SongSource::attached() { return attached_; }

void SongSource::restart() { stale_ = true; }

void SongSource::setSpeed(double speed) {
  speed_ = speed;
  stale_ = true;
}

double SongSource::speed() { return speed_; }

void SongSource::interrupt(bool on) { interrupted_ = on; }

// As FluidSynth's player works it out: a float, from the tempo in force.
float SongSource::millisPerTick(uint32_t tempo) const {
  const midi::Division& d = song_.division;
  float perTick = 0;
  if (d.smpte()) {
    perTick = static_cast<float>(1000.0 / (timeline_.ticksPerQuarter() * 2));
  } else {
    perTick = static_cast<float>(tempo) / static_cast<float>(d.ticksPerQuarter) / 1000.0f;
  }
  const double speed = speed_;
  return speed == 1.0 ? perTick : static_cast<float>(perTick / speed);
}

bool SongSource::send(const midi::Event& e) {
  if (interrupted_.load(std::memory_order_relaxed)) return false;
  sent_.fetch_add(1, std::memory_order_relaxed);
  if (e.kind == midi::EventKind::Sysex) {
    synth_->sysex(std::span(song_.sysex).subspan(e.value, e.length));
  } else {
    synth_->channelMessage(e.status, e.data1, e.data2);
  }
  return true;
}

bool SongSource::abandon(std::span<int16_t> out) {
  std::fill(out.begin(), out.end(), int16_t{0});
  stale_ = true;
  tailing_ = false;
  return true;
}

bool SongSource::chase(uint64_t frame) {
  const uint64_t at = frame == 0 ? 0 : tickOf(frame);
  synth_->reset();
  if (!midi::chase(song_, at, interrupted_, chased_)) return false;
  cursor_ = chased_.cursor;
  for (const midi::Event& e : chased_.messages) {
    if (!send(e)) return false;
  }
  millisPerTick_ = millisPerTick(at == 0 ? midi::kDefaultTempo : timeline_.tempoAt(at));
  startTicks_ = static_cast<int64_t>(at);
  // FluidSynth's player takes up a song a block after its clock starts, and
  // counts the song's time from the clock's start; that block is rendered
  // here too, and not heard, so that the two keep step.
  synth_->render(block_);
  startMillis_ = 0;
  runFrames_ = 0;
  blockUsed_ = kBlock;
  next_ = frame;
  stale_ = false;
  return true;
}

uint32_t SongSource::millisAt(uint64_t frames) {
  return static_cast<uint32_t>(1000.0 * static_cast<double>(frames) / kRate);
}

int64_t SongSource::dispatch(int64_t last) {
  const uint32_t millis = millisAt(runFrames_);
  const int64_t now =
      startTicks_ +
      static_cast<int64_t>(static_cast<double>(millis - startMillis_) / millisPerTick_ + 0.5);
  const int64_t due = std::min(now, last);
  // Track by track, as FluidSynth's player sends them: the order of events
  // due in one block decides the order of the voices.
  for (size_t t = 0; t < song_.tracks.size(); ++t) {
    const auto& events = song_.tracks[t].events;
    size_t& i = cursor_[t];
    for (; i < events.size() && static_cast<int64_t>(events[i].tick) <= due; ++i) {
      const midi::Event& e = events[i];
      switch (e.kind) {
        case midi::EventKind::Channel:
        case midi::EventKind::Sysex:
          if (!send(e)) return -1;
          break;
        case midi::EventKind::Tempo:
          if (song_.division.smpte()) break;
          millisPerTick_ = millisPerTick(e.value);
          startMillis_ = millis;
          startTicks_ = now;
          break;
      }
    }
  }
  return now;
}

void SongSource::renderBlock() {
  synth_->render(block_);
  runFrames_ += kBlock;
  blockUsed_ = 0;
}

bool SongSource::step() {
  if (dispatch(INT64_MAX) < 0) return false;
  renderBlock();
  return true;
}

bool SongSource::read(uint64_t first, std::span<int16_t> out, std::string&) {
  std::lock_guard lock(mutex_);
  if (!synth_ || interrupted_) return abandon(out);
  const bool chased = stale_ || first != next_;
  if (chased && !chase(first)) return abandon(out);
  size_t done = 0;
  while (done < out.size()) {
    if (blockUsed_ == kBlock && !step()) return abandon(out);
    const size_t n = std::min((kBlock - blockUsed_) * 2, out.size() - done);
    std::copy_n(block_.begin() + static_cast<ptrdiff_t>(blockUsed_ * 2), n,
                out.begin() + static_cast<ptrdiff_t>(done));
    blockUsed_ += n / 2;
    done += n;
  }
  next_ += out.size() / 2;
  tailed_ = 0;
  released_ = false;
  endTick_ = static_cast<int64_t>(tickOf(next_));
  silentBlocks_ = 0;
  tailing_ = true;
  // The next chase's synthesizer is made once the first block after this one
  // is out, when the output has a buffer of sound ahead.
  if (!chased) synth_->prepare();
  return true;
}

}  // namespace mdm

namespace mdm {

uint64_t SongSource::tail(std::span<int16_t> out) {
  std::lock_guard lock(mutex_);
  if (!synth_ || interrupted_ || !tailing_) return 0;
  size_t done = 0;
  while (done < out.size() && tailed_ < kLongestTail) {
    if (blockUsed_ == kBlock) {
      // As FluidSynth's player ends a song: what is due up to the end is
      // sent, every note is released at the first block whose tick reaches
      // the end, and the synthesizer renders on until its voices have been
      // silent for two seconds.
      if (!released_) {
        const int64_t now = dispatch(endTick_);
        if (now < 0) break;
        if (now >= endTick_) {
          synth_->releaseAll();
          released_ = true;
        }
      }
      if (released_ && !synth_->sounding()) {
        if (silentBlocks_ == kSilentBlocks) break;
        ++silentBlocks_;
      }
      renderBlock();
    }
    const size_t n = std::min({(kBlock - blockUsed_) * 2, out.size() - done,
                               static_cast<size_t>(kLongestTail - tailed_) * 2});
    std::copy_n(block_.begin() + static_cast<ptrdiff_t>(blockUsed_ * 2), n,
                out.begin() + static_cast<ptrdiff_t>(done));
    blockUsed_ += n / 2;
    tailed_ += n / 2;
    done += n;
  }
  // The synthesizer has gone on past where the song stands: the next read chases.
  stale_ = true;
  return done / 2;
}

void SongSource::release() {
  std::lock_guard lock(mutex_);
  if (!synth_ || stale_) return;
  synth_->releaseAll();
  released_ = true;
  tailed_ = 0;
  silentBlocks_ = 0;
  tailing_ = true;
}

uint64_t SongSource::fade(std::span<int16_t> out) {
  std::lock_guard lock(mutex_);
  if (!synth_) return 0;
  size_t done = 0;
  while (done < out.size()) {
    if (blockUsed_ == kBlock) renderBlock();
    const size_t n = std::min((kBlock - blockUsed_) * 2, out.size() - done);
    std::copy_n(block_.begin() + static_cast<ptrdiff_t>(blockUsed_ * 2), n,
                out.begin() + static_cast<ptrdiff_t>(done));
    blockUsed_ += n / 2;
    done += n;
  }
  stale_ = true;
  tailing_ = false;
  return done / 2;
}

}  // namespace mdm
