// FluidSynth, wrapped once: the soundfont, loaded once per process and shared
// by every synthesizer, and a synthesizer per device that plays with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "language/errors.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_sfont_t;

namespace mdm {
struct FluidSynthCalls;
}

namespace mdm {

class Soundfont {
 public:
  // The soundfont at `path`, loaded (and FluidSynth with it) on the first
  // call for that path and kept for the life of the process. Null when it
  // cannot be: CannotOpenFile with a text naming the path, DriverNotLoaded
  // when FluidSynth itself cannot be loaded.
  static std::shared_ptr<Soundfont> load(const std::string& path, Err& error, std::string& detail);
  ~Soundfont();
  Soundfont(const Soundfont&) = delete;
  Soundfont& operator=(const Soundfont&) = delete;

 private:
  friend class Synth;
  Soundfont() = default;

  std::shared_ptr<const FluidSynthCalls> fluid_;
  _fluid_hashtable_t* settings_ = nullptr;  // fluid_settings_t
  _fluid_synth_t* owner_ = nullptr;         // the synthesizer that loaded it, and frees it
  _fluid_sfont_t* sfont_ = nullptr;
};

// One synthesizer with the shared soundfont, at 44100 Hz stereo, with
// FluidSynth's own defaults otherwise (so it sounds as its file renderer does).
class Synth {
 public:
  explicit Synth(std::shared_ptr<Soundfont> soundfont);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // Every channel, voice and effect back to its state at power-on.
  void reset();
  // Makes ready what the next reset() takes up, so that a reset costs next
  // to nothing: a new synthesizer costs fresh memory, which a player's new
  // thread pays for in page faults, and a play's first block should not wait
  // for that.
  void prepare();
  void channelMessage(uint8_t status, uint8_t data1, uint8_t data2);
  void sysex(std::span<const uint8_t> data);
  // Releases every note as its note-off would, those the sustain pedal holds
  // too.
  void releaseAll();
  // Voices still sounding.
  bool sounding();
  // Renders interleaved stereo frames at 16 bits.
  void render(std::span<int16_t> out);

 private:
  void release(_fluid_synth_t*& synth);
  _fluid_synth_t* make();
  const FluidSynthCalls& fluid() const { return *soundfont_->fluid_; }

  std::shared_ptr<Soundfont> soundfont_;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_synth_t* spare_ = nullptr;  // a new one, for the next reset
};

}  // namespace mdm
