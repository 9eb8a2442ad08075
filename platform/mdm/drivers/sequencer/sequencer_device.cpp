/*
 * Plays one MIDI song on command: times in the caller's format become frames of the song source,
 * and the player runs between those frames. openSequencer reads the configuration and the song and
 * builds the device; from then on execute sends each verb to its handler. The player counts its
 * position in frames, but a tempo change carries positions over as ticks, because a new speed
 * gives the same tick another frame. The soundfont is loaded by the first command that needs
 * sound, not at the open.
 */
#include "sequencer_device.h"

#include <cmath>
#include <utility>

#include "audio/alsa_pcm.h"
#include "audio/volume_commands.h"
#include "files/open_files.h"
#include "song_file.h"
#include "song_time.h"

namespace mdm {
namespace {

Err fits(bool appended) { return appended ? Err::Ok : Err::ParameterOverflow; }
Err answer(Reply& reply, std::string_view text) { return fits(reply.append(text)); }
Err answerBool(Reply& reply, bool value) { return answer(reply, value ? "TRUE" : "FALSE"); }

}  // namespace

// The initializers rely on the order of the members in the class: source_ refers to what song_
// points to, and held_ opens by path_, so each must stay declared after what it uses.
SequencerDevice::SequencerDevice(midi::Song song, std::string path, SequencerSettings settings,
                                 Clock& clock)
    : song_(std::make_shared<SongSource>(std::move(song))),
      source_(*song_),
      path_(std::move(path)),
      held_(holdFile(path_)),
      settings_(std::move(settings)) {
  player_ = makePlayer(settings_.output, song_, clock);
  volume_.master = settings_.masterVolume;
  player_->setVolume(volume_);
  playTo_ = source_.song().endTick;
}

SequencerDevice::~SequencerDevice() { shutdown(); }

void SequencerDevice::shutdown() { player_->cut(); }

// Hands the player over once per play or resume: the exchange leaves null behind, so a second call
// gets nothing until another command sets started_.
std::shared_ptr<Waitable> SequencerDevice::waitable() { return std::exchange(started_, nullptr); }

// A time given with `item`, in frames, no later than the end.
Err SequencerDevice::position(const ParsedCommand& command, Item item, uint64_t& frame) {
  const std::string_view text = command.value(item).text;
  const std::string given = givenTime(item == Item::From, text);
  const std::string format(timeFormatName(timeFormat_));
  switch (parseSongTime(text, timeFormat_, source_, frame)) {
    case Err::Ok:
      break;
    case Err::BadTimeFormat:
      detail_ = notATimeIn(text, timeFormat_);
      return Err::BadTimeFormat;
    default:
      detail_ = given + " is not a time " + format + " can write.";
      return Err::OutOfRange;
  }
  const uint64_t length = source_.frames();
  if (frame <= length) return Err::Ok;
  // The length as a reply gives it is rounded, possibly up: up to that time
  // is the end.
  uint64_t end = 0;
  // Reads the written length back to see how far it reaches. Say 48,030 frames at 48,000 a second
  // are written as 1001 ms, which reads back as 48,048: a given time up to that frame becomes
  // 48,030, while 1002 ms (48,096) is refused.
  if (parseSongTime(timeText(length), timeFormat_, source_, end) == Err::Ok && frame <= end) {
    frame = length;
    return Err::Ok;
  }
  detail_ = pastTheEnd(given, timeText(length));
  return Err::OutOfRange;
}

std::string SequencerDevice::timeText(uint64_t frame) {
  Reply text;
  appendTime(text, frame);
  return std::string(text.view());
}

Err SequencerDevice::appendTime(Reply& reply, uint64_t frame) {
  return fits(appendSongTime(reply, timeFormat_, source_, frame));
}

// Does its work once: after attach, later calls return at the second test. A failed load attaches
// nothing, so the next command that needs sound tries again.
Err SequencerDevice::synthesizer() {
  if (settings_.output == kSilentOutput || source_.attached()) return Err::Ok;
  Err error = Err::Ok;
  auto font = Soundfont::load(settings_.soundfont, error, detail_);
  if (!font) return error;
  source_.attach(std::move(font));
  return Err::Ok;
}

Err SequencerDevice::execute(const ParsedCommand& command, Reply& reply) {
  // A player left from an earlier command must not be handed out as this one's, so a status after
  // an uncollected play yields nothing to wait on.
  started_.reset();
  switch (command.command->verb) {
    case Verb::Status:
      return status(command, reply);
    case Verb::Set:
      return set(command);
    // An item not named here is answered FALSE, not refused.
    case Verb::Capability:
      if (command.has(Item::DeviceType)) return answer(reply, "sequencer");
      return answerBool(reply, command.has(Item::CanPlay) || command.has(Item::HasAudio) ||
                                   command.has(Item::UsesFiles));
    case Verb::Info:
      if (command.has(Item::File)) return answer(reply, path_);
      return answer(reply, "MIDI sequencer (FluidSynth, ALSA)");
    case Verb::Play:
      return play(command);
    case Verb::Pause:
      player_->pause();
      return Err::Ok;
    case Verb::Resume:
      if (Err e = synthesizer(); e != Err::Ok) return e;
      started_ = player_;
      return player_->resume(detail_);
    case Verb::Stop:
      player_->stop();
      return Err::Ok;
    case Verb::Seek:
      return seek(command);
    case Verb::Cue:
      return cue();
    default:
      return Err::UnsupportedFunction;
  }
}

// Beats per minute at the present position, or frames per second in an SMPTE format, both scaled
// by the speed. With 500,000 microseconds per quarter note and speed 1.5 it is 60e6 / 500,000 *
// 1.5 = 180.
uint64_t SequencerDevice::tempo() {
  const double speed = source_.speed();
  if (isSmpte(timeFormat_)) return std::llround(smpteRate(timeFormat_) * speed);
  const uint64_t tick = source_.tickOf(player_->state().frame);
  return std::llround(60e6 / source_.timeline().tempoAt(tick) * speed);
}

Err SequencerDevice::status(const ParsedCommand& command, Reply& reply) {
  if (command.has(Item::Mode)) return answer(reply, modeName(player_->state().mode));
  if (command.has(Item::Ready) || command.has(Item::MediaPresent)) return answerBool(reply, true);
  if (command.has(Item::StatusTimeFormat)) return answer(reply, timeFormatName(timeFormat_));
  if (command.has(Item::Position)) return appendTime(reply, player_->state().frame);
  if (command.has(Item::Length)) return appendTime(reply, source_.frames());
  if (command.has(Item::StartPosition)) return appendTime(reply, 0);
  if (command.has(Item::NumberOfTracks)) {
    return fits(reply.appendUnsigned(source_.song().tracks.size()));
  }
  if (command.has(Item::CurrentTrack)) return fits(reply.appendUnsigned(1));
  if (command.has(Item::Tempo)) return fits(reply.appendUnsigned(tempo()));
  if (asksVolume(command)) return answerVolume(command, volume_, reply);
  return Err::UnsupportedFunction;
}

Err SequencerDevice::set(const ParsedCommand& command) {
  if (command.has(Item::Door)) return Err::UnsupportedFunction;
  if (Err e = setVolumeItems(command, volume_, detail_); e != Err::Ok) return e;
  player_->setVolume(volume_);
  // The time format changes before the tempo is read, since setTempo takes its number in the
  // format in force: 25 is a frame rate in an SMPTE format and beats per minute otherwise.
  if (command.has(Item::SetTimeFormat)) {
    timeFormat_ = static_cast<TimeFormat>(command.value(Item::SetTimeFormat).number);
  }
  if (command.has(Item::SetTempo)) return setTempo(command.value(Item::SetTempo).number);
  return Err::Ok;
}

// Scales the song's time from here on: the tick in play stays where it is,
// and what follows it, the end of the range included, comes sooner or later.
Err SequencerDevice::setTempo(uint32_t tempo) {
  if (tempo == 0) {
    detail_ = "tempo 0 is no tempo; it takes 1 and more.";
    return Err::OutOfRange;
  }
  const PlayState before = player_->state();
  const uint64_t tick = source_.tickOf(before.frame);
  double written = 0;
  if (isSmpte(timeFormat_)) {
    written = smpteRate(timeFormat_);
  } else {
    written = 60e6 / source_.timeline().tempoAt(tick);
  }
  // The speed is measured against the song's own tempo, not the present one, so settings do not
  // multiply. In a song at 120, tempo 180 gives 1.5 and a later 60 gives 0.5. There 12000 is the
  // highest taken (exactly 100), and 1 is refused (about 0.008).
  const double speed = tempo / written;
  if (speed > 100 || speed < 0.01) {
    detail_ = "tempo " + std::to_string(tempo) +
              " lies outside 1/100 to 100 times the song's own, " +
              std::to_string(std::lround(written)) + ".";
    return Err::OutOfRange;
  }
  // The song may have moved on since `before` was read, so the position is read again once the
  // player has stopped. It must become a tick before setSpeed, while frames still count at the old
  // speed.
  if (before.mode == Mode::Playing || before.mode == Mode::Paused) player_->stop();
  const uint64_t at = source_.tickOf(player_->state().frame);
  source_.setSpeed(speed);
  const uint64_t frame = source_.frameOf(at);
  // The player is stopped by now, so the mode it had comes from `before`. An idle player only
  // needs its position moved to the frame the same tick now has.
  if (before.mode != Mode::Playing && before.mode != Mode::Paused) {
    player_->seek(frame);
    return Err::Ok;
  }
  // Converting between ticks and frames can round, which might put the end just before the present
  // frame; max keeps the range from running backwards.
  const Err e = player_->play(frame, std::max(frame, source_.frameOf(playTo_)), detail_);
  // A paused song is restarted over the new range and paused again, so that a later resume goes on
  // at the new speed.
  if (e == Err::Ok && before.mode == Mode::Paused) player_->pause();
  return e;
}

Err SequencerDevice::play(const ParsedCommand& command) {
  const uint64_t length = source_.frames();
  uint64_t from = player_->state().frame;
  uint64_t to = length;
  if (command.has(Item::From)) {
    if (Err e = position(command, Item::From, from); e != Err::Ok) return e;
  }
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, to); e != Err::Ok) return e;
  }
  // Equal ends pass, so a play at the end of the song is an empty range, not an error.
  if (from > to) {
    detail_ = runsBackwards(timeText(from), timeText(to));
    return Err::OutOfRange;
  }
  if (Err e = synthesizer(); e != Err::Ok) return e;
  // Set only after the checks, so a refused play leaves the former end for setTempo. Without a
  // `to`, the end is the song's last tick itself, not one worked back from a frame.
  playTo_ = command.has(Item::To) ? source_.tickOf(to) : source_.song().endTick;
  source_.restart();
  started_ = player_;
  return player_->play(from, to, detail_);
}

Err SequencerDevice::seek(const ParsedCommand& command) {
  // Stops before the time is parsed, so a refused time also ends the play. With neither item the
  // song goes to its start, and a given time wins over the end.
  player_->stop();
  uint64_t frame = 0;
  if (command.has(Item::ToEnd)) frame = source_.frames();
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, frame); e != Err::Ok) return e;
  }
  player_->seek(frame);
  return Err::Ok;
}

// Loads the soundfont and opens the output once, so that a script learns
// before it plays that it cannot.
Err SequencerDevice::cue() {
  if (Err e = synthesizer(); e != Err::Ok) return e;
  // The silent output has no device to open, and synthesizer has skipped the soundfont for it too.
  if (settings_.output == kSilentOutput) return Err::Ok;
  auto pcm =
      AlsaPcm::open(settings_.output, AlsaPcm::Direction::Playback, source_.format(), detail_);
  return pcm ? Err::Ok : Err::CannotOpenOutput;
}

OpenResult openSequencer(std::string_view element, OpenContext& context) {
  OpenResult result;
  const ConfigResult* loaded = fileOpenConfig(
      element, context, "A sequencer device opens a MIDI file: open FILE type sequencer.", result);
  // A null configuration means the open has failed, with the reason already in `result`.
  if (loaded == nullptr) return result;
  const ConfigResult& config = *loaded;
  midi::Song song;
  const std::string path(element);
  if (Err e = readSongFile(path, song, result.detail); e != Err::Ok) {
    result.error = e;
    return result;
  }
  SequencerSettings settings;
  settings.output = config.config.audioOutput;
  settings.soundfont = config.config.soundfont;
  settings.masterVolume = static_cast<uint32_t>(config.config.sys.masterVolume);
  // The soundfont is passed on by name only, so a file that cannot be loaded does not stop the
  // open; play, resume or cue reports it.
  result.device = std::make_unique<SequencerDevice>(std::move(song), path, std::move(settings),
                                                    context.clock());
  result.source = path;
  return result;
}

void SequencerDevice::setMasterVolume(uint32_t percent) {
  volume_.master = percent;
  player_->setVolume(volume_);
}

}  // namespace mdm
