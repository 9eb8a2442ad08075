/*
 * Plays a movie by running two things side by side: a player that takes the sound and counts
 * samples, and a presenter that shows frames by that count. Commands enter through execute(),
 * which hands each to its method; times given by the user become frames and samples through
 * timing_, and go back out through appendTime(). A movie without sound gets a silent source, so
 * the player's clock exists in either case. Whatever starts or resumes a play leaves a wait in
 * started_, which waitable() hands out once. Frames must be halted before their output or the
 * sound goes.
 */
#include "digitalvideo_device.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "audio/volume_commands.h"
#include "language/detail_text.h"
#include "language/text.h"

namespace mdm {
namespace {

// The clock of a movie without sound counts at this rate.
constexpr uint32_t kSilentRate = 48000;

// A text or number that does not fit the reply becomes ParameterOverflow; answers given through
// these helpers fail in this one way.
Err fits(bool appended) { return appended ? Err::Ok : Err::ParameterOverflow; }
Err answer(Reply& reply, std::string_view text) { return fits(reply.append(text)); }
Err answerBool(Reply& reply, bool value) { return answer(reply, value ? "TRUE" : "FALSE"); }

// Nothing but the length: what the silent player's clock runs over.
class Silence final : public SampleSource {
 public:
  Silence(uint32_t rate, uint64_t frames) : rate_(rate), frames_(frames) {}
  // One channel will do, since only the count of samples matters.
  PcmFormat format() const override { return {rate_, 1}; }
  uint64_t frames() const override { return frames_; }
  bool read(uint64_t, std::span<int16_t> out, std::string&) override {
    std::fill(out.begin(), out.end(), int16_t{0});
    return true;
  }

 private:
  uint32_t rate_;
  uint64_t frames_;
};

// Places and sizes of a window past these are refused.
constexpr int kMaxPlace = 32768;

// The same order as "put destination at" takes, for example "0 0 640 480".
Err answerPlace(Reply& reply, const WindowPlace& place) {
  return answer(reply, std::to_string(place.x) + " " + std::to_string(place.y) + " " +
                           std::to_string(place.width) + " " + std::to_string(place.height));
}

// A variable that is set but empty counts as no display.
bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

// Whatever matches neither branch stays at Kind::None. "file:/tmp/a.y4m" gives File with the path
// "/tmp/a.y4m"; an empty setting gives Window with a display and None without one.
VideoOutputSetting videoOutputFor(std::string_view setting, bool display) {
  VideoOutputSetting out;
  if (setting.starts_with("file:") && setting.size() > 5) {
    out.kind = VideoOutputSetting::Kind::File;
    out.path = setting.substr(5);
  } else if (iequals(setting, "window") || (setting.empty() && display)) {
    out.kind = VideoOutputSetting::Kind::Window;
  }
  return out;
}

// A play waited on: the sound's range, then the frames still to present.
class DigitalvideoDevice::PlayWait final : public Waitable {
 public:
  // Both shared: a close from another thread may end the device while this
  // waits.
  PlayWait(std::shared_ptr<Player> player, std::shared_ptr<Presenter> presenter)
      : player_(std::move(player)), presenter_(std::move(presenter)) {}
  Err wait(std::string& detail) override {
    // The sound is waited for first. Its error is held back until the frames are done as well, and
    // is returned only if they end without one of their own.
    const Err sound = player_->wait(detail);
    // A pause ends the wait with the frames held where they are.
    if (player_->state().mode == Mode::Paused) return sound;
    // A text of its own, so that the sound's detail survives unless the presenter fails.
    std::string video;
    if (Err e = presenter_->wait(video); e != Err::Ok) {
      detail = std::move(video);
      return e;
    }
    return sound;
  }

 private:
  std::shared_ptr<Player> player_;
  std::shared_ptr<Presenter> presenter_;
};

DigitalvideoDevice::DigitalvideoDevice(std::shared_ptr<const Ffmpeg> ff,
                                       std::unique_ptr<VideoTrack> track,
                                       std::unique_ptr<MovieSound> sound, std::string path,
                                       DigitalvideoSettings settings, Clock& clock)
    : ff_(std::move(ff)),
      track_(std::move(track)),
      sound_(std::move(sound)),
      path_(std::move(path)),
      settings_(std::move(settings)),
      clock_(clock),
      window_(std::make_shared<WindowControl>(std::filesystem::path(path_).filename().string())) {
  // Read through track_, because the parameter has been moved from by now.
  const MovieInfo& info = track_->info();
  timing_.fps = info.rate;
  timing_.rate = sound_ ? sound_->format().rate : kSilentRate;
  // A movie without sound is timed by the player of a silence as long.
  std::shared_ptr<SampleSource> source = sound_;
  // timing_.rate must be set before this line, which counts with it: a silent movie of 2000 ms
  // becomes 96000 samples at 48000 per second.
  if (!source) source = std::make_shared<Silence>(timing_.rate, timing_.sampleOfMs(info.lengthMs));
  // ALSA's null PCM takes sound as fast as it is given, which would leave
  // every picture in a window late: there, the sound no one hears is timed
  // as no sound is. Without a window nothing is shown late, and the movie
  // runs as fast as the sound is taken.
  const bool heard = sound_ && !(iequals(settings_.audioOutput, "null") &&
                                 settings_.video.kind == VideoOutputSetting::Kind::Window);
  // The source moves into the player, while sound_ keeps its own share for the format, codec and
  // depth that status and info report.
  player_ = makePlayer(heard ? settings_.audioOutput : std::string(kSilentOutput),
                       std::move(source), clock_);
  volume_.master = settings_.masterVolume;
  applyVolume();
  // Made last, as it takes the track, the player and a timing_ that is already filled in.
  presenter_ = std::make_shared<Presenter>(*track_, *player_, clock_, timing_);
}

// Runs shutdown() again if the device was shut down before, so each step there has to bear being
// repeated.
DigitalvideoDevice::~DigitalvideoDevice() { shutdown(); }

// The presenter's thread calls into output_, so it is halted and closed before the output is
// freed.
void DigitalvideoDevice::shutdown() {
  halt();
  presenter_->close();
  // The window goes with the device.
  output_.reset();
}

// The frames stop before the sound whose count they follow.
void DigitalvideoDevice::halt() {
  presenter_->halt();
  player_->stop();
}

// Audio off mutes a copy. volume_ keeps the left and right switches as the user set them, so that
// audio on brings them back unchanged.
void DigitalvideoDevice::applyVolume() {
  Volume v = volume_;
  if (!audio_) v.left = v.right = false;
  player_->setVolume(v);
}

// A null output together with Ok is a valid result: the play runs with its sound alone.
Err DigitalvideoDevice::output(FrameOutput*& out) {
  out = nullptr;
  // Video off leaves an output made earlier in place, and the next play with video on goes on
  // using it.
  if (!video_) return Err::Ok;
  switch (settings_.video.kind) {
    case VideoOutputSetting::Kind::None:
      return Err::Ok;
    case VideoOutputSetting::Kind::File:
      // Made once and kept until shutdown, so later plays go to the same output object.
      if (!output_)
        output_ = makeY4mOutput(ff_, settings_.video.path, timing_.fps, track_->info().aspect);
      out = output_.get();
      return Err::Ok;
    case VideoOutputSetting::Kind::Window:
      break;
  }
  // Checked on each play, before the window is made, so that the user gets this text and not a
  // failure from deeper down.
  if (!hasDisplay()) {
    detail_ = "No display (DISPLAY, WAYLAND_DISPLAY) for a window to show the movie.";
    return Err::CannotOpenOutput;
  }
  if (!output_) output_ = makeWindowOutput(ff_, window_, path_);
  out = output_.get();
  return Err::Ok;
}

// A start rounds down to the frame on show and an end rounds up to the first frame left out. At 25
// frames a second 50 ms is frame 1.25: as a start it gives 1, as an end 2. `value` keeps the
// number as given, which play() needs for the sound's exact end.
Err DigitalvideoDevice::frameOf(const ParsedCommand& command, Item item, bool start, int64_t& frame,
                                uint32_t& value) {
  const std::string_view text = command.value(item).text;
  if (Err e = parseTimeNumber(text, item == Item::From, timeFormat_, value, detail_); e != Err::Ok)
    return e;
  const std::string given = givenTime(item == Item::From, text);
  const MovieInfo& info = track_->info();
  bool past = false;
  // A frame number needs no rounding. One equal to info.frames is still accepted, as it names the
  // end of the movie.
  if (timeFormat_ == TimeFormat::Frames) {
    frame = value;
    past = frame > info.frames;
  } else {
    frame = start ? timing_.frameAtMs(value) : timing_.frameFromMs(value);
    // The time itself is compared, not the rounded frame, so the exact length passes and one
    // millisecond more does not.
    past = value > info.lengthMs;
  }
  if (!past) return Err::Ok;
  // The length is told in the time format in force, the one the user's number was in.
  detail_ = pastTheEnd(given, timeText(timing_.sampleOfMs(info.lengthMs)));
  return Err::OutOfRange;
}

// Both formats are capped at the movie's end, so rounding or a count that ran on can't answer more
// than the length. At 25 frames a second and 48000 samples, sample 96000 reads as frame 50 or as
// 2000 ms.
Err DigitalvideoDevice::appendTime(Reply& reply, uint64_t sample) {
  const MovieInfo& info = track_->info();
  if (timeFormat_ == TimeFormat::Frames) {
    return fits(reply.appendUnsigned(
        static_cast<uint64_t>(std::min<int64_t>(timing_.frameAt(sample), info.frames))));
  }
  return fits(reply.appendUnsigned(std::min(timing_.msOf(sample), info.lengthMs)));
}

// Goes through a Reply so that error texts show times just as status answers them.
std::string DigitalvideoDevice::timeText(uint64_t sample) {
  Reply text;
  appendTime(text, sample);
  return std::string(text.view());
}

Err DigitalvideoDevice::execute(const ParsedCommand& command, Reply& reply) {
  // Drops the wait of an earlier command. Without this, a command that starts nothing, or a play
  // that fails, would hand out a stale one.
  started_.reset();
  switch (command.command->verb) {
    case Verb::Status:
      return status(command, reply);
    case Verb::Set:
      return set(command);
    case Verb::Capability:
      if (command.has(Item::DeviceType)) return answer(reply, "digitalvideo");
      if (command.has(Item::HasAudio)) return answerBool(reply, sound_ != nullptr);
      // These three hold for every movie; another capability that gets this far is answered FALSE.
      return answerBool(reply, command.has(Item::CanPlay) || command.has(Item::HasVideo) ||
                                   command.has(Item::UsesFiles));
    case Verb::Info:
      if (command.has(Item::File)) return answer(reply, path_);
      if (command.has(Item::VideoCodec)) return answer(reply, track_->info().codec);
      // A movie without sound has no codec for it: empty, as a missing tag.
      if (command.has(Item::AudioCodec)) return answer(reply, sound_ ? sound_->codec() : "");
      // The return value tells whether a tag was asked for, and `e` how answering it went.
      if (Err e = Err::Ok; tags_.answer(command, path_, reply, e, detail_)) return e;
      return answer(reply, "Movie player (FFmpeg)");
    case Verb::Play:
      return play(command);
    case Verb::Pause:
      // Only the player is told. A PlayWait returns on this without waiting for the frames that
      // are left.
      player_->pause();
      return Err::Ok;
    case Verb::Resume:
      return resume();
    case Verb::Stop:
      halt();
      return Err::Ok;
    case Verb::Seek:
      return seek(command);
    case Verb::Where:
      return where(command, reply);
    case Verb::Put:
      return put(command);
    case Verb::Window:
      return window(command);
    default:
      return Err::UnsupportedFunction;
  }
}

// Hands the wait over and leaves null, so a second call gets nothing.
std::shared_ptr<Waitable> DigitalvideoDevice::waitable() {
  return std::exchange(started_, nullptr);
}

// The first item found answers and the rest are not looked at.
Err DigitalvideoDevice::status(const ParsedCommand& command, Reply& reply) {
  const MovieInfo& info = track_->info();
  if (command.has(Item::Mode)) return answer(reply, modeName(player_->state().mode));
  if (command.has(Item::Ready) || command.has(Item::MediaPresent)) return answerBool(reply, true);
  if (command.has(Item::StatusTimeFormat)) return answer(reply, timeFormatName(timeFormat_));
  // The position is the player's count of samples, not the last frame shown.
  if (command.has(Item::Position)) return appendTime(reply, player_->state().frame);
  if (command.has(Item::Length)) return appendTime(reply, timing_.sampleOfMs(info.lengthMs));
  if (command.has(Item::StartPosition)) return appendTime(reply, 0);
  if (asksVolume(command)) return answerVolume(command, volume_, reply);
  if (command.has(Item::FrameRate)) {
    // Thousandths of a frame per second, rounded to nearest: 30000/1001 gives (30000000 + 500) /
    // 1001 = 29970. The product is taken in 64 bits because a large numerator would overflow an
    // int.
    const int64_t rate = (int64_t{info.rate.num} * 1000 + info.rate.den / 2) / info.rate.den;
    return fits(reply.appendUnsigned(static_cast<uint64_t>(rate)));
  }
  if (command.has(Item::HorizontalExtent)) {
    return fits(reply.appendUnsigned(static_cast<uint64_t>(info.width)));
  }
  if (command.has(Item::VerticalExtent)) {
    return fits(reply.appendUnsigned(static_cast<uint64_t>(info.height)));
  }
  if (command.has(Item::Audio)) return answer(reply, audio_ ? "on" : "off");
  if (command.has(Item::Video)) return answer(reply, video_ ? "on" : "off");
  if (command.has(Item::DroppedFrames)) return fits(reply.appendUnsigned(presenter_->dropped()));
  // The sound's format as waveaudio answers it; 0 without sound.
  const PcmFormat format = sound_ ? sound_->format() : PcmFormat{0, 0};
  if (command.has(Item::Channels)) return fits(reply.appendUnsigned(format.channels));
  if (command.has(Item::SamplesPerSec)) return fits(reply.appendUnsigned(format.rate));
  if (command.has(Item::BitsPerSample))
    return fits(reply.appendUnsigned(sound_ ? sound_->bits() : 0));
  return Err::UnsupportedFunction;
}

Err DigitalvideoDevice::set(const ParsedCommand& command) {
  if (command.has(Item::Door)) return Err::UnsupportedFunction;
  // Comes before the other items, so an error here leaves audio, video and time format as they
  // were.
  if (Err e = setVolumeItems(command, volume_, detail_); e != Err::Ok) return e;
  if (command.has(Item::Audio)) audio_ = command.value(Item::Audio).number != 0;
  // Video off holds back the frames from the next play on.
  if (command.has(Item::Video)) video_ = command.value(Item::Video).number != 0;
  // One call puts both the volume items and the audio switch into effect.
  applyVolume();
  if (command.has(Item::SetTimeFormat)) {
    timeFormat_ = static_cast<TimeFormat>(command.value(Item::SetTimeFormat).number);
  }
  return Err::Ok;
}

// Works out the range in frames and in samples, gets the output, and only then halts what is
// running. An error in a time or a missing display therefore leaves the current play untouched.
Err DigitalvideoDevice::play(const ParsedCommand& command) {
  const MovieInfo& info = track_->info();
  const uint64_t length = timing_.sampleOfMs(info.lengthMs);
  // Taken before halt(), which would lose the paused mode and the position needed below.
  const PlayState now = player_->state();
  // Play goes on from where it stands with the first frame not yet shown.
  int64_t from = std::min(timing_.frameFrom(now.frame), info.frames);
  int64_t to = info.frames;
  uint64_t toSample = length;
  uint32_t value = 0;
  if (command.has(Item::From)) {
    if (Err e = frameOf(command, Item::From, true, from, value); e != Err::Ok) return e;
  }
  if (command.has(Item::To)) {
    if (Err e = frameOf(command, Item::To, false, to, value); e != Err::Ok) return e;
    // In milliseconds the sound ends at the time given, not at a frame's edge. At 25 frames a
    // second and 48000 samples, "to 50" stops the sound at sample 2400, while the frames end
    // before frame 2, due at 3840.
    toSample = std::min(length, timeFormat_ == TimeFormat::Frames ? timing_.sampleOf(to)
                                                                  : timing_.sampleOfMs(value));
  }
  // A given start is moved back to the first sample of its frame, so picture and sound begin
  // together; without one the sound goes on from the very sample it stands at.
  const uint64_t fromSample =
      command.has(Item::From) ? timing_.sampleOf(from) : std::min(now.frame, length);
  // An empty range, with start equal to end, is let through.
  if (fromSample > toSample) {
    detail_ = runsBackwards(timeText(fromSample), timeText(toSample));
    return Err::OutOfRange;
  }
  FrameOutput* out = nullptr;
  // Must stay ahead of halt(), or a play refused for want of a display would still end the one
  // before it.
  if (Err e = output(out); e != Err::Ok) return e;
  halt();
  // After a pause, the first frame not yet shown, as a resume goes on with:
  // the presenter may lag behind the sound or be ahead of its position.
  if (now.mode == Mode::Paused && !command.has(Item::From))
    from = std::min(presenter_->unshown(), to);
  // The sound starts first. If it can't, no frames are started, and no wait is left behind.
  if (Err e = player_->play(fromSample, toSample, detail_); e != Err::Ok) return e;
  endFrame_ = to;
  presenter_->start(from, to, out);
  started_ = std::make_shared<PlayWait>(player_, presenter_);
  return Err::Ok;
}

// Without a pause this is Ok and does nothing, so there is nothing to wait for either.
Err DigitalvideoDevice::resume() {
  if (player_->state().mode != Mode::Paused) return Err::Ok;
  if (Err e = player_->resume(detail_); e != Err::Ok) return e;
  // A wait on the play before the pause has already returned, so the resumed one needs its own.
  started_ = std::make_shared<PlayWait>(player_, presenter_);
  return Err::Ok;
}

// Halts before the time is read, so even a refused seek ends the play. With neither "to end" nor a
// time it goes to the start.
Err DigitalvideoDevice::seek(const ParsedCommand& command) {
  halt();
  const MovieInfo& info = track_->info();
  uint64_t sample = 0;
  if (command.has(Item::ToEnd)) sample = timing_.sampleOfMs(info.lengthMs);
  if (command.has(Item::To)) {
    int64_t frame = 0;
    uint32_t value = 0;
    // Seeks to the start of the frame on show: at 25 frames a second and 48000 samples, 50 ms is
    // frame 1, sample 1920, and the position then reads 40 ms.
    if (Err e = frameOf(command, Item::To, true, frame, value); e != Err::Ok) return e;
    sample = timing_.sampleOf(frame);
  }
  player_->seek(sample);
  return Err::Ok;
}

Err DigitalvideoDevice::where(const ParsedCommand& command, Reply& reply) {
  const MovieInfo& info = track_->info();
  const WindowPlace picture{0, 0, info.width, info.height};
  if (command.has(Item::Source)) return answerPlace(reply, picture);
  // Until the window has a place, the movie's own size at 0 0 stands in.
  return answerPlace(reply, window_->where().value_or(picture));
}

// The window's place and size, kept for the window when there is none yet.
Err DigitalvideoDevice::put(const ParsedCommand& command) {
  static constexpr std::array<std::string_view, 4> kNames{"x", "y", "width", "height"};
  const ItemValue& at = command.value(Item::At);
  std::array<int, 4> values{};
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string_view word = at.words[i];
    // x and y may be negative, for a window partly off the screen; width and height start at 1.
    const int least = i < 2 ? -kMaxPlace : 1;
    const int most = i < 2 ? kMaxPlace : kMaxExtent;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), values[i]);
    // Catches words that are no number and those with something left over, as "12px". A number too
    // big for an int is consumed to its last digit, so it goes on to the range check.
    if (error == std::errc::invalid_argument || end != word.data() + word.size()) {
      detail_ = DetailText()
                    .text("put destination at: the " + std::string(kNames[i]) +
                          " must be a whole number, not \"")
                    .name(word)
                    .text("\".")
                    .str();
      return Err::BadInteger;
    }
    // The error has to be tested as well: from_chars leaves the value at 0 on overflow, and 0
    // would pass as x or y.
    if (error != std::errc{} || values[i] < least || values[i] > most) {
      detail_ =
          DetailText()
              .text("put destination at: the " + std::string(kNames[i]) + " ")
              .name(word)
              .text(" lies outside " + std::to_string(least) + ".." + std::to_string(most) + ".")
              .str();
      return Err::OutOfRange;
    }
  }
  // Reached only when all four are valid, so a bad one never moves the window halfway.
  window_->put(WindowPlace{values[0], values[1], values[2], values[3]});
  return Err::Ok;
}

// The two items are independent, and one command may carry both.
Err DigitalvideoDevice::window(const ParsedCommand& command) {
  if (command.has(Item::WindowState)) window_->show(command.value(Item::WindowState).number != 0);
  if (command.has(Item::WindowText))
    window_->setCaption(std::string(command.value(Item::WindowText).text));
  return Err::Ok;
}

// Takes the steps in the order in which they can fail: configuration, video setting, FFmpeg, then
// the file. Each failure returns with no device made.
OpenResult openDigitalvideo(std::string_view element, OpenContext& context) {
  OpenResult result;
  const ConfigResult* loaded = fileOpenConfig(
      element, context, "A digitalvideo device opens a movie file: open FILE type digitalvideo.",
      result);
  if (loaded == nullptr) return result;
  const Config& config = loaded->config;
  DigitalvideoSettings settings;
  settings.audioOutput = config.audioOutput;
  settings.masterVolume = static_cast<uint32_t>(config.sys.masterVolume);
  // videoOutputFor() would quietly turn an unknown word into no output, so it is refused here
  // first.
  if (!validVideoOutput(config.videoOutput)) {
    result.error = Err::BadConfiguration;
    result.detail = DetailText()
                        .text("MMPM2_VIDEO must be window, none or file:PATH, not '")
                        .name(config.videoOutput)
                        .text("'.")
                        .str();
    return result;
  }
  settings.video = videoOutputFor(config.videoOutput, hasDisplay());
  std::string why;
  std::shared_ptr<const Ffmpeg> ff = loadFfmpeg(why);
  if (!ff) {
    result.error = Err::DriverNotLoaded;
    result.detail = why + ".";  // why names the library
    return result;
  }
  const std::string path(element);
  Failure failure;
  std::unique_ptr<VideoTrack> track = VideoTrack::open(ff, path, failure);
  std::unique_ptr<MovieSound> sound;
  // The sound is given the track's origin and length, so that both count from the same zero and
  // end together.
  if (track) {
    const MovieInfo& info = track->info();
    sound = MovieSound::open(ff, path, track->origin(), static_cast<double>(info.lengthMs) / 1000,
                             failure);
  }
  // The error decides, not a null sound: a movie that has none leaves `failure` at Ok and opens
  // all the same.
  if (failure.error != Err::Ok) {
    result.error = failure.error;
    result.detail = std::move(failure.detail);
    return result;
  }
  result.device =
      std::make_unique<DigitalvideoDevice>(std::move(ff), std::move(track), std::move(sound), path,
                                           std::move(settings), context.clock());
  return result;
}

// Takes effect at once, also during a play, and leaves the user's own volume settings alone.
void DigitalvideoDevice::setMasterVolume(uint32_t percent) {
  volume_.master = percent;
  applyVolume();
}

}  // namespace mdm
