// The sequencer device: a MIDI file played by FluidSynth through the shared
// player, so that position, ranges, pause, volume and the output behave as
// they do for a sound file.
#pragma once

#include <memory>
#include <string>

#include "audio/player.h"
#include "device.h"
#include "files/regular_file.h"
#include "language/time_format.h"
#include "song_source.h"

namespace mdm {

struct SequencerSettings {
  std::string output = "default";  // [audio] output
  std::string soundfont;           // [sequencer] soundfont
  uint32_t masterVolume = 100;
};

class SequencerDevice final : public Device {
 public:
  SequencerDevice(midi::Song song, std::string path, SequencerSettings settings, Clock& clock);
  ~SequencerDevice() override;

  Err execute(const ParsedCommand& command, Reply& reply) override;
  std::shared_ptr<Waitable> waitable() override;
  void shutdown() override;
  void setMasterVolume(uint32_t percent) override;

 private:
  Err position(const ParsedCommand& command, Item item, uint64_t& frame);
  Err appendTime(Reply& reply, uint64_t frame);
  // A time as the time format in force writes it.
  std::string timeText(uint64_t frame);
  Err status(const ParsedCommand& command, Reply& reply);
  Err set(const ParsedCommand& command);
  Err setTempo(uint32_t tempo);
  Err play(const ParsedCommand& command);
  Err seek(const ParsedCommand& command);
  Err cue();
  // Loads the soundfont for a play that sounds; the silent output needs none.
  Err synthesizer();
  // The tempo that `status tempo` answers, at the present position.
  uint64_t tempo();

  // Shared with the player, which whoever waits on it may keep past the
  // device's end.
  const std::shared_ptr<SongSource> song_;
  SongSource& source_;  // *song_
  std::string path_;
  // The file, read whole at the open: held so that nothing the process
  // writes goes over it (see open_files.h).
  UniqueFd held_;
  SequencerSettings settings_;
  std::shared_ptr<Player> player_;
  TimeFormat timeFormat_ = TimeFormat::Milliseconds;
  Volume volume_;
  uint64_t playTo_ = 0;  // the tick the last play runs to, kept across a tempo change
  std::shared_ptr<Waitable> started_;
};

OpenResult openSequencer(std::string_view element, OpenContext& context);
std::span<const CommandDef> sequencerCommands();

}  // namespace mdm
