// A song as the player's sample source: a scheduler that turns the song's
// events into synthesizer calls at the right frame and renders the frames
// between them. It keeps time as FluidSynth's own MIDI player does (events
// fall due at the start of each 64-frame block, ticks counted from whole
// milliseconds), so that a song sounds here as it does in FluidSynth.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sample_source.h"
#include "chase.h"
#include "midi_file.h"
#include "soundfont.h"
#include "timeline.h"

namespace mdm {

class SongSource final : public SampleSource {
 public:
  static constexpr uint32_t kRate = 44100;

  explicit SongSource(midi::Song song);

  PcmFormat format() const override { return {kRate, 2}; }
  uint64_t frames() const override;
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  // Events due at one instant (400 000 note-ons on one tick, say) are handed
  // to the synthesizer one by one, and a read ends, unheard, at the next
  // event once interrupted.
  void interrupt(bool on) override;
  // A play's end, its notes released, rings out until the synthesizer is
  // silent, 5 s at most.
  uint64_t tail(std::span<int16_t> out) override;
  bool rampsDown() const override { return true; }
  // A stop or a pause: every note is released where the synthesizer stands.
  void release() override;
  // The synthesizer renders on, with no event sent.
  uint64_t fade(std::span<int16_t> out) override;
  // Messages handed to the synthesizer so far.
  uint64_t sent() const { return sent_.load(std::memory_order_relaxed); }

  // Gives the source its synthesizer; until then it renders silence.
  void attach(std::shared_ptr<Soundfont> soundfont);
  bool attached();
  // The next read starts afresh, with the song's state at its frame chased,
  // even where the last one left off: a play starts with no note held.
  void restart();
  // Plays the song `speed` times as fast as written.
  void setSpeed(double speed);
  double speed();

  const midi::Song& song() const { return song_; }
  const midi::Timeline& timeline() const { return timeline_; }
  // A tick's frame at the present speed, and the last tick at or before a frame.
  uint64_t frameOf(uint64_t tick) const;
  uint64_t tickOf(uint64_t frame) const;

 private:
  static constexpr size_t kBlock = 64;  // FluidSynth's block, in frames
  static constexpr uint64_t kLongestTail = 5 * kRate;
  static constexpr uint64_t kSilentBlocks = (2 * kRate + kBlock - 1) / kBlock;

  // Moves to `frame`: resets the synthesizer and sends what is in force
  // there. False when interrupted.
  bool chase(uint64_t frame);
  // Sends the events that are due and renders one block. False when
  // interrupted.
  bool step();
  // Sends the events due at the next block, up to the tick `last`; the tick
  // the block starts at, or -1 when interrupted.
  int64_t dispatch(int64_t last);
  void renderBlock();
  bool send(const midi::Event& e);
  // Ends a read that was interrupted: what it leaves is not heard, and the
  // next read chases.
  bool abandon(std::span<int16_t> out);
  float millisPerTick(uint32_t tempo) const;
  // Whole milliseconds in `frames`, as FluidSynth's clock counts them.
  static uint32_t millisAt(uint64_t frames);

  const midi::Song song_;
  const midi::Timeline timeline_;
  // The player's thread reads under the lock; the commands' thread asks for
  // times, which need only the speed, without it, so that they are answered
  // while a read is busy.
  std::mutex mutex_;
  std::atomic<double> speed_ = 1.0;
  std::atomic<bool> stale_ = true;
  std::atomic<bool> interrupted_ = false;
  std::atomic<bool> attached_ = false;
  std::atomic<uint64_t> sent_ = 0;
  std::unique_ptr<Synth> synth_;
  midi::Chased chased_;
  uint64_t next_ = 0;           // the frame the next read continues from
  std::vector<size_t> cursor_;  // per track: its next event
  uint64_t runFrames_ = 0;      // rendered since the last chase
  uint32_t startMillis_ = 0;    // where the tick count last restarted
  int64_t startTicks_ = 0;
  float millisPerTick_ = 0;
  std::array<int16_t, kBlock * 2> block_{};
  size_t blockUsed_ = kBlock;  // frames of block_ already read
  uint64_t tailed_ = 0;        // frames rung out since the last read
  bool released_ = false;      // the tail's notes are released
  uint64_t silentBlocks_ = 0;  // rendered since the voices fell silent
  int64_t endTick_ = 0;        // where the last read ended
  bool tailing_ = false;       // a tail may follow: the last read was whole
};

}  // namespace mdm
