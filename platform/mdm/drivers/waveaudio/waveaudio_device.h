// The waveaudio device: plays, records, edits and saves sound, its element a
// sound file read by libsndfile, or "new" for an empty recording.
#pragma once

#include <memory>
#include <optional>

#include "audio/player.h"
#include "device.h"
#include "file_tags.h"
#include "language/time_format.h"
#include "recorder.h"
#include "recording.h"
#include "sound_file.h"

namespace mdm {

struct WaveaudioSettings {
  std::string output = "default";  // [audio] output
  std::string input = "default";   // [audio] input
  uint32_t masterVolume = 100;
  double replayGain = 1.0;               // the file's, as [audio] replaygain asks
  std::string recordingFolder = "/tmp";  // where recordings and edits are kept
};

class WaveaudioDevice final : public Device {
 public:
  // Either `file` or, for a new recording, `recording` is null; `path` is
  // the element as opened.
  WaveaudioDevice(std::unique_ptr<SoundFile> file, std::unique_ptr<Recording> recording,
                  std::string path, WaveaudioSettings settings, Clock& clock);
  ~WaveaudioDevice() override;

  Err execute(const ParsedCommand& command, Reply& reply) override;
  std::shared_ptr<Waitable> waitable() override;
  void shutdown() override;
  void setMasterVolume(uint32_t percent) override;

 private:
  SampleSource& source();
  // The same, for a player to keep.
  std::shared_ptr<SampleSource> sharedSource();
  uint32_t alignment();
  Err position(const ParsedCommand& command, Item item, uint64_t limit, uint64_t& frame);
  Err appendTime(Reply& reply, uint64_t frame);
  // A time as the time format in force writes it.
  std::string timeText(uint64_t frame);
  // OutOfRange for a range that ends before it starts.
  Err backwards(uint64_t from, uint64_t to);
  Err status(const ParsedCommand& command, Reply& reply);
  Err set(const ParsedCommand& command);
  // samplespersec, channels, bitspersample: a new recording's, before it records.
  Err setRecordFormat(const ParsedCommand& command);
  Err play(const ParsedCommand& command);
  Err seek(const ParsedCommand& command);
  Err cue();
  Err record(const ParsedCommand& command);
  Err save(const ParsedCommand& command);
  Err erase(const ParsedCommand& command);
  // Turns the file into a recording, which edits change, on the first edit.
  Err editable();
  void halt();
  // After a recording, the position is where it stopped.
  void followRecording();

  // Shared with the players and the recorder, which whoever waits on them
  // may keep past the device's end.
  std::shared_ptr<SoundFile> file_;
  std::shared_ptr<Recording> recording_;
  std::string path_;
  TagReplies tags_;
  WaveaudioSettings settings_;
  Clock& clock_;
  std::shared_ptr<Player> player_;
  std::shared_ptr<Recorder> recorder_;
  TimeFormat timeFormat_ = TimeFormat::Milliseconds;
  Volume volume_;
  // What the last command started that a wait waits for: a play or resume
  // the player, a record the recorder, anything else nothing.
  std::shared_ptr<Waitable> started_;
  bool recorded_ = false;  // a recording ran since the position last followed it
};

// OutOfRange, with a text, for a rate, channels or depth that a new
// recording does not take.
Err checkRecordFormat(const ParsedCommand& command, std::string& detail);

// The element "new" opens an empty recording.
OpenResult openWaveaudio(std::string_view element, OpenContext& context);
std::span<const CommandDef> waveaudioCommands();

}  // namespace mdm
