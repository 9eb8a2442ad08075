/*
 * Plays, records, edits and saves one sound, which is either an opened file or a recording.
 * execute() dispatches each command; a player plays the current source, and a recorder, made at
 * the first record, writes into the recording. The first record, save or delete on a file copies
 * it into a recording, which is the source from then on. When a recording has ended, the player's
 * position is moved to where it stopped, before the next command looks at it. Times are turned
 * into frames on the way in and back on the way out, in the time format set.
 */
#include "waveaudio_device.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "audio/alsa_pcm.h"
#include "audio/volume_commands.h"
#include "language/text.h"

namespace mdm {
namespace {

// Compared without regard to case, so a file of this name needs a path such as "./new" to be
// opened.
constexpr std::string_view kNewElement = "new";
// The format of a new recording until set: CD quality.
constexpr PcmFormat kRecordFormat{44100, 2};
// What set takes for a recording's format: the rates and channels ALSA
// and the save formats commonly take, the depths the saves write.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 768000;
constexpr uint32_t kMaxChannels = 32;
// At 44100 Hz, mmtime 3000 is frame 44100, one second in.
constexpr uint64_t kMmtimePerSecond = 3000;

// Recordings and edits are kept in the work folder when there is one,
// else in the temporary folder.
std::string recordingFolder(const std::string& workPath) {
  struct stat info {};
  // A work path that is missing or is not a folder falls through to the temporary one. Write
  // permission is not tested here; Recording::create reports a folder it cannot use.
  if (!workPath.empty() && ::stat(workPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return workPath;
  const char* temporary = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over, since its meaning would change with the current directory.
  if (temporary != nullptr && temporary[0] == '/') return temporary;
  return "/tmp";
}

// An append that returns false becomes ParameterOverflow, so a caller can return the result of its
// append directly.
Err fits(bool appended) { return appended ? Err::Ok : Err::ParameterOverflow; }
Err answer(Reply& reply, std::string_view text) { return fits(reply.append(text)); }
Err answerBool(Reply& reply, bool value) { return answer(reply, value ? "TRUE" : "FALSE"); }

}  // namespace

// openWaveaudio() gives either a file or a recording and leaves the other null. The player is made
// in the body because sharedSource() reads both members, which have to be set by then. Replay gain
// goes to a file; a recording plays at gain 1.
WaveaudioDevice::WaveaudioDevice(std::unique_ptr<SoundFile> file,
                                 std::unique_ptr<Recording> recording, std::string path,
                                 WaveaudioSettings settings, Clock& clock)
    : file_(std::move(file)),
      recording_(std::move(recording)),
      path_(std::move(path)),
      settings_(std::move(settings)),
      clock_(clock) {
  player_ = makePlayer(settings_.output, sharedSource(), clock_, true);
  volume_.master = settings_.masterVolume;
  volume_.gain = recording_ ? 1.0 : settings_.replayGain;
  player_->setVolume(volume_);
}

WaveaudioDevice::~WaveaudioDevice() { shutdown(); }

// Called by the destructor and open to earlier calls too. The recorder may not exist yet, the
// player does from the constructor on.
void WaveaudioDevice::shutdown() {
  if (recorder_) recorder_->stop();
  player_->stop();
}

// The recording comes first because both exist once a file has been edited: file_ then stays for
// its path and tags, and the recording holds the sound.
SampleSource& WaveaudioDevice::source() {
  if (recording_) return *recording_;
  return *file_;
}

// Returned as a shared pointer so that a player keeps its source alive while recording_ is being
// replaced.
std::shared_ptr<SampleSource> WaveaudioDevice::sharedSource() {
  if (recording_) return recording_;
  return file_;
}

// Bytes in one frame, with the depth rounded up to whole bytes: 24-bit stereo gives 2 * 3 = 6.
uint32_t WaveaudioDevice::alignment() {
  const uint32_t bits = recording_ ? recording_->bits() : file_->info().bitsPerSample;
  return source().format().channels * ((bits + 7) / 8);
}

// The recorder stops first because followRecording() does nothing while it still records, and the
// player's position would then stay where it was before the recording.
void WaveaudioDevice::halt() {
  if (recorder_) recorder_->stop();
  followRecording();
  player_->stop();
}

// Moves the player once for each recording, whether a command stopped it or it ended by itself.
// recorded_ is set only after a recorder has started, so recorder_ is not null past the first
// test.
void WaveaudioDevice::followRecording() {
  if (!recorded_ || recorder_->recording()) return;
  recorded_ = false;
  player_->seek(recorder_->position());
}

// A time given with `item`, in frames, no later than `limit`.
Err WaveaudioDevice::position(const ParsedCommand& command, Item item, uint64_t limit,
                              uint64_t& frame) {
  // The text is read as 32 bits, but `rate` is 64 bits wide, so the products below are too and do
  // not overflow.
  uint32_t value = 0;
  const std::string_view text = command.value(item).text;
  if (Err e = parseTimeNumber(text, item == Item::From, timeFormat_, value, detail_); e != Err::Ok)
    return e;
  const std::string given = givenTime(item == Item::From, text);
  const uint64_t rate = source().format().rate;
  switch (timeFormat_) {
    case TimeFormat::Samples:
      frame = value;
      break;
    case TimeFormat::Bytes:
      // Rounds down to a whole frame: with 4 bytes to a frame, byte 10 is frame 2.
      frame = value / alignment();
      break;
    case TimeFormat::Mmtime:
      frame = value * rate / kMmtimePerSecond;
      break;
    default:
      frame = value * rate / 1000;
      break;
  }
  // The limit itself is allowed, because the end of the sound is a position too.
  if (frame <= limit) return Err::Ok;
  detail_ = pastTheEnd(given, timeText(limit));
  return Err::OutOfRange;
}

// Goes through appendTime() so that a time in an error text reads as a status reply would give it.
std::string WaveaudioDevice::timeText(uint64_t frame) {
  Reply text;
  appendTime(text, frame);
  return std::string(text.view());
}

Err WaveaudioDevice::backwards(uint64_t from, uint64_t to) {
  detail_ = runsBackwards(timeText(from), timeText(to));
  return Err::OutOfRange;
}

// A time given lands on the frame it falls in (position() rounds down), so a
// frame is told as the latest time that lands on it or before: seeking to a
// reply lands where the reply was read, and a length given back is the end.
Err WaveaudioDevice::appendTime(Reply& reply, uint64_t frame) {
  const uint64_t rate = source().format().rate;
  const auto latest = [&](uint64_t perSecond) {
    // The largest time t for which t * rate / perSecond, rounded down, is no more than `frame`.
    // For frame 100 at 44100 Hz in milliseconds, (101 * 1000 + 44099) / 44100 - 1 is 2: 2 ms lands
    // on frame 88, while 3 ms would land on 132. Frame 44100 gives exactly 1000.
    return ((frame + 1) * perSecond + rate - 1) / rate - 1;
  };
  switch (timeFormat_) {
    case TimeFormat::Samples:
      return fits(reply.appendUnsigned(frame));
    case TimeFormat::Bytes:
      return fits(reply.appendUnsigned(frame * alignment()));
    case TimeFormat::Mmtime:
      return fits(reply.appendUnsigned(latest(kMmtimePerSecond)));
    default:
      return fits(reply.appendUnsigned(latest(1000)));
  }
}

// started_ is cleared first so that waitable() cannot hand out what an earlier command started.
// followRecording() comes before the dispatch because several commands start from the player's
// position.
Err WaveaudioDevice::execute(const ParsedCommand& command, Reply& reply) {
  started_.reset();
  followRecording();
  switch (command.command->verb) {
    case Verb::Status:
      return status(command, reply);
    case Verb::Set:
      return set(command);
    case Verb::Capability:
      if (command.has(Item::DeviceType)) return answer(reply, "waveaudio");
      // Answers TRUE to the other capabilities, with eject and video the two exceptions.
      return answerBool(reply, !command.has(Item::CanEject) && !command.has(Item::HasVideo));
    case Verb::Info:
      // Empty for a device opened as new. An edited file still gives its path, since file_ stays
      // set.
      if (command.has(Item::File)) return answer(reply, recording_ && !file_ ? "" : path_);
      // When the command asks for a tag, answer() returns true and leaves its result in `e`;
      // otherwise the product line below is the reply.
      if (Err e = Err::Ok; tags_.answer(command, file_ ? path_ : "", reply, e, detail_)) return e;
      return answer(reply, "Sound file player (libsndfile, ALSA)");
    case Verb::Play:
      return play(command);
    case Verb::Pause:
      // A recording cannot be held and continued: pause ends it, and a later resume goes to the
      // player.
      if (recorder_ && recorder_->recording()) {
        halt();
        return Err::Ok;
      }
      player_->pause();
      return Err::Ok;
    case Verb::Resume:
      started_ = player_;
      return player_->resume(detail_);
    case Verb::Stop:
      halt();
      return Err::Ok;
    case Verb::Seek:
      return seek(command);
    case Verb::Cue:
      return cue();
    case Verb::Record:
      return record(command);
    case Verb::Save:
      return save(command);
    case Verb::Delete:
      return erase(command);
    default:
      return Err::UnsupportedFunction;
  }
}

// Hands over what the last command started and forgets it, so a second call gives null.
std::shared_ptr<Waitable> WaveaudioDevice::waitable() { return std::exchange(started_, nullptr); }

Err WaveaudioDevice::status(const ParsedCommand& command, Reply& reply) {
  const PcmFormat format = source().format();
  const bool recording = recorder_ && recorder_->recording();
  if (command.has(Item::Mode)) {
    return answer(reply, recording ? "recording" : modeName(player_->state().mode));
  }
  if (command.has(Item::Ready) || command.has(Item::MediaPresent)) return answerBool(reply, true);
  if (command.has(Item::StatusTimeFormat)) return answer(reply, timeFormatName(timeFormat_));
  if (command.has(Item::Position)) {
    // While recording, the player still stands at its old position, so the recorder is asked.
    return appendTime(reply, recording ? recorder_->position() : player_->state().frame);
  }
  if (command.has(Item::Length)) return appendTime(reply, source().frames());
  if (command.has(Item::StartPosition)) return appendTime(reply, 0);
  if (asksVolume(command)) return answerVolume(command, volume_, reply);
  // The whole sound counts as one track, so the number of tracks and the current track are both 1.
  if (command.has(Item::NumberOfTracks) || command.has(Item::CurrentTrack)) {
    return fits(reply.appendUnsigned(1));
  }
  if (command.has(Item::FormatTag)) {
    // An edited file reports "pcm" even if the file itself is floating point, because the sound
    // now comes from the recording.
    return answer(reply, file_ && !recording_ && file_->info().floating ? "float" : "pcm");
  }
  if (command.has(Item::Channels)) return fits(reply.appendUnsigned(format.channels));
  if (command.has(Item::SamplesPerSec)) return fits(reply.appendUnsigned(format.rate));
  if (command.has(Item::BytesPerSec)) {
    return fits(reply.appendUnsigned(uint64_t{format.rate} * alignment()));
  }
  if (command.has(Item::Alignment)) return fits(reply.appendUnsigned(alignment()));
  if (command.has(Item::BitsPerSample)) {
    // Taken back from the frame size, so it is in whole bytes: 6 * 8 / 2 is 24 for 24-bit stereo.
    return fits(reply.appendUnsigned(alignment() * 8 / format.channels));
  }
  // Reads 0 until the first record command makes a recorder.
  if (command.has(Item::Level))
    return fits(reply.appendUnsigned(recorder_ ? recorder_->level() : 0));
  return Err::UnsupportedFunction;
}

Err WaveaudioDevice::set(const ParsedCommand& command) {
  if (command.has(Item::Door)) return Err::UnsupportedFunction;
  // Comes before the volume because it may replace the player, and the volume set below has to
  // reach the one in use.
  if (command.has(Item::SamplesPerSec) || command.has(Item::Channels) ||
      command.has(Item::BitsPerSample)) {
    if (Err e = setRecordFormat(command); e != Err::Ok) return e;
  }
  if (Err e = setVolumeItems(command, volume_, detail_); e != Err::Ok) return e;
  player_->setVolume(volume_);
  if (command.has(Item::SetTimeFormat)) {
    timeFormat_ = static_cast<TimeFormat>(command.value(Item::SetTimeFormat).number);
  }
  return Err::Ok;
}

Err WaveaudioDevice::setRecordFormat(const ParsedCommand& command) {
  // file_ stays set after an edit, so this refuses edited files too. Past it the device was opened
  // as new, and recording_ is not null.
  if (file_) {
    detail_ = "The format is the file's own; a new recording takes one (open new type waveaudio).";
    return Err::UnsupportedFunction;
  }
  if (recording_->frames() > 0 || (recorder_ && recorder_->recording())) {
    detail_ =
        "The recording holds sound: its format is set before it records (delete it all first).";
    return Err::UnsupportedFunction;
  }
  if (Err e = checkRecordFormat(command, detail_); e != Err::Ok) return e;
  // Starts from the present format, so that items not given keep their values.
  PcmFormat format = recording_->format();
  uint32_t bits = recording_->bits();
  if (command.has(Item::SamplesPerSec)) format.rate = command.value(Item::SamplesPerSec).number;
  if (command.has(Item::Channels)) format.channels = command.value(Item::Channels).number;
  if (command.has(Item::BitsPerSample)) bits = command.value(Item::BitsPerSample).number;
  // An empty recording made afresh at the new format, as load new makes one.
  halt();
  // Made in a local first: if it fails, the old recording and its player remain in place.
  auto fresh = Recording::create(format, settings_.recordingFolder, detail_, bits);
  if (!fresh) return Err::SystemFailure;
  // The recorder was made for the old recording and would go on writing there. record() makes
  // another for the new one.
  recorder_.reset();
  recording_ = std::move(fresh);
  player_ = makePlayer(settings_.output, recording_, clock_, true);
  // A new player knows nothing of the volume set earlier, so it has to be given again.
  player_->setVolume(volume_);
  return Err::Ok;
}

Err WaveaudioDevice::play(const ParsedCommand& command) {
  // Stopped before the length is read, so that what was just recorded counts towards it.
  if (recorder_) {
    recorder_->stop();
    followRecording();
  }
  const uint64_t length = source().frames();
  // Without "from", play goes on from the current position; without "to", it runs to the end.
  uint64_t from = player_->state().frame;
  uint64_t to = length;
  if (command.has(Item::From)) {
    if (Err e = position(command, Item::From, length, from); e != Err::Ok) return e;
  }
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, length, to); e != Err::Ok) return e;
  }
  // Equal times pass, as a range of no frames.
  if (from > to) return backwards(from, to);
  started_ = player_;
  return player_->play(from, to, detail_);
}

Err WaveaudioDevice::seek(const ParsedCommand& command) {
  halt();
  const uint64_t length = source().frames();
  // With neither "to" nor the end asked for, the seek goes to the start.
  uint64_t frame = 0;
  if (command.has(Item::ToEnd)) frame = length;
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, length, frame); e != Err::Ok) return e;
  }
  player_->seek(frame);
  return Err::Ok;
}

// Opens the output once, so that a script learns before it plays that it
// cannot.
Err WaveaudioDevice::cue() {
  // The silent output has no sound device behind it to try.
  if (settings_.output == kSilentOutput) return Err::Ok;
  // The output is closed again when `pcm` goes out of scope, so cue does not hold it until the
  // play.
  auto pcm = AlsaPcm::open(settings_.output, AlsaPcm::Direction::Playback, source().format(),
                           detail_, source().name());
  return pcm ? Err::Ok : Err::CannotOpenOutput;
}

// Makes sure recording_ is set, copying the file on the first call and doing nothing on later
// ones. The copy is complete before any member changes, so a failure leaves the device on its
// file, though stopped.
Err WaveaudioDevice::editable() {
  if (recording_) return Err::Ok;
  player_->stop();
  auto copy = Recording::create(file_->format(), settings_.recordingFolder, detail_);
  if (!copy) return Err::SystemFailure;
  if (Err e = copy->copyFrom(*file_, detail_); e != Err::Ok) return e;
  // Read from the old player before it is replaced, then given to the new one, so that the edit
  // happens where the user was.
  const uint64_t at = player_->state().frame;
  recording_ = std::move(copy);
  volume_.gain = 1.0;  // the copy is a sound of its own, at its own level
  player_ = makePlayer(settings_.output, recording_, clock_);
  player_->setVolume(volume_);
  player_->seek(at);
  return Err::Ok;
}

Err WaveaudioDevice::record(const ParsedCommand& command) {
  halt();
  if (Err e = editable(); e != Err::Ok) return e;
  const uint64_t length = recording_->frames();
  // The position is held to the recording's length, so the start is at most its end.
  uint64_t from = std::min(player_->state().frame, length);
  if (command.has(Item::From)) {
    if (Err e = position(command, Item::From, length, from); e != Err::Ok) return e;
  }
  // Stays empty without "to", which leaves the recorder with no end to stop at.
  std::optional<uint64_t> frames;
  if (command.has(Item::To)) {
    uint64_t to = 0;
    // No limit at the present end here, because recording may make the sound longer.
    if (Err e = position(command, Item::To, UINT64_MAX, to); e != Err::Ok) return e;
    if (to < from) return backwards(from, to);
    frames = to - from;
  }
  // Kept for later recordings, since it is tied to recording_ and not to one take.
  if (!recorder_) recorder_ = std::make_shared<Recorder>(settings_.input, recording_);
  const bool insert = !command.has(Item::Overwrite);
  if (Err e = recorder_->start(from, frames, insert, detail_); e != Err::Ok) return e;
  // Set after the start has succeeded, so that a failed one does not move the player.
  recorded_ = true;
  started_ = recorder_;
  return Err::Ok;
}

Err WaveaudioDevice::save(const ParsedCommand& command) {
  halt();
  // A name given wins; without one, a device opened from a file saves to that file's path, and one
  // opened as new has nothing to fall back on.
  std::string path = command.has(Item::SaveFile) ? std::string(command.value(Item::SaveFile).text)
                                                 : (file_ ? path_ : std::string());
  if (path.empty()) {
    detail_ = "save needs a file name: this device has none of its own (save ALIAS take.wav).";
    return Err::MissingParameter;
  }
  // Even an unedited file is copied first, so a save to its own path takes its samples from the
  // copy and not from the file being written.
  if (Err e = editable(); e != Err::Ok) return e;
  return recording_->saveWav(path, detail_) ? Err::Ok : Err::CannotSave;
}

Err WaveaudioDevice::erase(const ParsedCommand& command) {
  halt();
  if (Err e = editable(); e != Err::Ok) return e;
  const uint64_t length = recording_->frames();
  // Without times, delete takes everything from the current position on: at frame 400 of 1000,
  // frames 400 to 999 go.
  uint64_t from = std::min(player_->state().frame, length);
  uint64_t to = length;
  if (command.has(Item::From)) {
    if (Err e = position(command, Item::From, length, from); e != Err::Ok) return e;
  }
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, length, to); e != Err::Ok) return e;
  }
  if (from > to) return backwards(from, to);
  if (!recording_->erase(from, to, detail_)) return Err::SystemFailure;
  // What followed the deleted part now begins at `from`, so the player is placed at the join.
  player_->seek(from);
  return Err::Ok;
}

// Checks the items given and lets missing ones pass, so a command without format items is Ok. It
// changes nothing but `detail`.
Err checkRecordFormat(const ParsedCommand& command, std::string& detail) {
  // Writes `value` only when the item is there. The && in the tests below then keeps one item's
  // value from being judged by another's range.
  const auto given = [&](Item item, uint32_t& value) {
    if (command.has(item)) value = command.value(item).number;
    return command.has(item);
  };
  uint32_t value = 0;
  if (given(Item::SamplesPerSec, value) && (value < kMinRate || value > kMaxRate)) {
    detail = "samplespersec takes " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) +
             ", not " + std::to_string(value) + ".";
    return Err::OutOfRange;
  }
  if (given(Item::Channels, value) && (value < 1 || value > kMaxChannels)) {
    detail = "channels takes 1 to " + std::to_string(kMaxChannels) + ", not " +
             std::to_string(value) + ".";
    return Err::OutOfRange;
  }
  if (given(Item::BitsPerSample, value) && value != 8 && value != 16 && value != 24 &&
      value != 32) {
    detail = "bitspersample takes 8, 16, 24 or 32, not " + std::to_string(value) + ".";
    return Err::OutOfRange;
  }
  return Err::Ok;
}

OpenResult openWaveaudio(std::string_view element, OpenContext& context) {
  OpenResult result;
  const ConfigResult* loaded = fileOpenConfig(
      element, context, "A waveaudio device opens a sound file, or new: open FILE type waveaudio.",
      result);
  // No configuration to open with: `result` goes back as fileOpenConfig left it.
  if (loaded == nullptr) return result;
  const ConfigResult& config = *loaded;
  WaveaudioSettings settings;
  settings.output = config.config.audioOutput;
  settings.input = config.config.audioInput;
  settings.masterVolume = static_cast<uint32_t>(config.config.sys.masterVolume);
  settings.recordingFolder = recordingFolder(config.config.sys.workPath);
  std::unique_ptr<SoundFile> file;
  std::unique_ptr<Recording> recording;
  if (iequals(element, kNewElement)) {
    recording = Recording::create(kRecordFormat, settings.recordingFolder, result.detail);
    if (!recording) {
      result.error = Err::SystemFailure;
      return result;
    }
  } else {
    SoundFile::Opened opened = SoundFile::open(std::string(element));
    if (!opened.file) {
      result.error = opened.error;
      result.detail = std::move(opened.detail);
      return result;
    }
    file = std::move(opened.file);
    // The gain is the file's tags', read through FFmpeg only when asked for.
    if (config.config.replayGain != ReplayGain::Off) {
      FileTags tags;
      std::string why;
      // Tags that cannot be read do not stop the open; the file then plays with the default gain,
      // and `why` is dropped.
      if (readFileTags(std::string(element), tags, why)) {
        settings.replayGain = replayGainFactor(tags, config.config.replayGain == ReplayGain::Album);
      }
    }
  }
  // Exactly one of `file` and `recording` is set here, as the device's constructor and source()
  // need.
  result.device =
      std::make_unique<WaveaudioDevice>(std::move(file), std::move(recording), std::string(element),
                                        std::move(settings), context.clock());
  return result;
}

// Changes the master part alone; the replay gain and the device's own volume in volume_ stay as
// they were.
void WaveaudioDevice::setMasterVolume(uint32_t percent) {
  volume_.master = percent;
  player_->setVolume(volume_);
}

}  // namespace mdm
