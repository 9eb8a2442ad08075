/*
 * Carries out the commands for a CD audio device on top of a backend, which is a drive or a disc
 * image. The device keeps the table of contents, the CD-Text, the time format, the volume and the
 * door's state; the backend does the playing. Commands that need a disc call refresh() first and
 * test ready() after it, so that they work on the disc now present. A play or resume leaves what
 * can be waited for in started_, to be fetched with waitable() before the next command clears it.
 * openCdaudio() builds the backend and calls start() before handing the device out.
 */
#include "cdaudio_device.h"

#include <algorithm>
#include <string>
#include <utility>

#include "audio/volume_commands.h"
#include "disc_identity.h"
#include "drive_problem.h"
#include "language/detail_text.h"
#include "musicbrainz_id.h"

namespace mdm {
namespace {

// Replies are built in a buffer larger than any answer; a failed append can
// only mean an answer the caller could not take either.
Err fits(bool appended) { return appended ? Err::Ok : Err::ParameterOverflow; }
Err answer(Reply& reply, std::string_view text) { return fits(reply.append(text)); }
Err answerBool(Reply& reply, bool value) { return answer(reply, value ? "TRUE" : "FALSE"); }

}  // namespace

CdAudioDevice::CdAudioDevice(std::unique_ptr<CdBackend> backend) : backend_(std::move(backend)) {}

// Only an image must have a table of contents at once. A drive opens without a disc, and refresh()
// tries again with later commands.
Err CdAudioDevice::start() {
  reloadToc();
  if (!hasDisc_ && backend_->isImage()) return Err::DeviceNotReady;
  return Err::Ok;
}

// A drive with its door shut and no disc to read says so, naming the drive.
Err CdAudioDevice::notReady() {
  if (!doorOpen_ && !backend_->driveName().empty()) {
    detail_ = driveProblemText(DriveProblem::NoDisc, std::string(backend_->driveName()));
  }
  return Err::DeviceNotReady;
}

void CdAudioDevice::reloadToc() {
  // The cached CD-Text belongs to the previous disc, so it goes first, even if the new table of
  // contents cannot be read.
  text_.reset();
  hasDisc_ = backend_->readToc(toc_) == Err::Ok;
  if (hasDisc_) backend_->seek(toc_.start());
}

// A drive's disc may come and go between commands; an image's never does.
void CdAudioDevice::refresh() {
  // While the door is open the drive is left alone; set() reads the disc again when it closes the
  // door.
  if (backend_->isImage() || doorOpen_) return;
  // Without a disc the table of contents is tried again at every refresh; with one, only after a
  // change of media.
  if (!hasDisc_ || backend_->mediaChanged()) reloadToc();
}

std::string CdAudioDevice::positionText(uint32_t frame) const {
  // A Reply serves as the buffer here, so error texts write a position just as an answer to the
  // user would.
  Reply text;
  appendPosition(text, timeFormat_, frame, toc_);
  return std::string(text.view());
}

// The time given with `item`, checked against the disc's extent.
Err CdAudioDevice::position(const ParsedCommand& command, Item item, uint32_t& frame) {
  const std::string_view text = command.value(item).text;
  const std::string format(timeFormatName(timeFormat_));
  const std::string given = givenTime(item == Item::From, text);
  // A text that is no time at all keeps its own error code; other parse failures count as a point
  // outside the disc.
  switch (parsePosition(text, timeFormat_, toc_, frame)) {
    case Err::Ok:
      break;
    case Err::BadTimeFormat:
      detail_ = notATimeIn(text, timeFormat_);
      return Err::BadTimeFormat;
    default:
      detail_ = given + " is not a point of the disc in " + format + ".";
      return Err::OutOfRange;
  }
  // The limit is the backend's first playable frame, not toc_.start(), because audio ahead of
  // track 1 may be played too.
  if (const uint32_t first = backend_->firstAudio(toc_); frame < first) {
    detail_ = given + " lies before the start, " + positionText(first) + ".";
    return Err::OutOfRange;
  }
  // The lead-out itself is allowed, since it is the end of a range: with a lead-out at 20000,
  // 20000 passes and 20001 does not.
  if (frame > toc_.leadOut) {
    detail_ = pastTheEnd(given, positionText(toc_.leadOut));
    return Err::OutOfRange;
  }
  return Err::Ok;
}

Err CdAudioDevice::execute(const ParsedCommand& command, Reply& reply) {
  // Cleared for every command, so that waitable() cannot hand out the player of an earlier play.
  started_.reset();
  // These verbs call refresh() themselves where they need it, because some of their items work
  // without a disc. The verbs in the second switch all need one.
  switch (command.command->verb) {
    case Verb::Status:
      return status(command, reply);
    case Verb::Set:
      return set(command);
    case Verb::Capability:
      return capability(command, reply);
    case Verb::Info:
      return info(command, reply);
    case Verb::Play:
      return play(command);
    case Verb::Seek:
      return seek(command);
    default:
      break;
  }
  refresh();
  if (!ready()) return notReady();
  switch (command.command->verb) {
    case Verb::Stop:
      return backend_->stop();
    case Verb::Pause:
      return backend_->pause();
    case Verb::Resume:
      // Waited for, and watched for its notice, like a play.
      started_ = backend_->waitable();
      return backend_->resume(detail_);
    default:
      return Err::UnsupportedFunction;
  }
}

Err CdAudioDevice::status(const ParsedCommand& command, Reply& reply) {
  refresh();
  // The items down to the ready() test are answered with no disc present; those after it read the
  // table of contents.
  if (command.has(Item::StatusTimeFormat)) return answer(reply, timeFormatName(timeFormat_));
  if (asksVolume(command)) return answerVolume(command, volume_, reply);
  if (command.has(Item::DoorLocked)) return answerBool(reply, doorLocked_);
  if (command.has(Item::MediaPresent) || command.has(Item::Ready)) {
    return answerBool(reply, ready());
  }
  if (command.has(Item::Mode)) {
    // An open door outranks whatever the backend reports.
    if (doorOpen_) return answer(reply, modeName(Mode::Open));
    if (!hasDisc_) return answer(reply, modeName(Mode::NotReady));
    return answer(reply, modeName(backend_->state().mode));
  }
  if (!ready()) return notReady();

  const TrackEntry* track = nullptr;
  if (Err e = namedTrack(command, track); e != Err::Ok) return e;
  if (command.has(Item::NumberOfTracks)) {
    return fits(reply.appendUnsigned(toc_.tracks.size()));
  }
  if (command.has(Item::CurrentTrack)) {
    return fits(reply.appendUnsigned(toc_.trackAt(backend_->state().frame)->number));
  }
  if (command.has(Item::StartPosition)) {
    return fits(appendPosition(reply, timeFormat_, toc_.start(), toc_));
  }
  if (command.has(Item::PositionInTrack)) {
    // How far into its track the play stands, as a length is written.
    const uint32_t frame = backend_->state().frame;
    const uint32_t start = toc_.trackAt(frame)->start;
    // The position can lie before the track's start, as in a pregap. That gives 0, where the
    // unsigned subtraction would wrap round.
    return fits(appendLength(reply, timeFormat_, frame > start ? frame - start : 0));
  }
  if (command.has(Item::Position)) {
    const uint32_t frame = track ? track->start : backend_->state().frame;
    return fits(appendPosition(reply, timeFormat_, frame, toc_));
  }
  if (command.has(Item::Length)) {
    // Without a track this is the whole disc from its start to the lead-out: 150 to 20150 gives
    // 20000 frames.
    const uint32_t frames =
        track ? toc_.trackEnd(*track) - track->start : toc_.leadOut - toc_.start();
    return fits(appendLength(reply, timeFormat_, frames));
  }
  if (command.has(Item::TrackType)) return answer(reply, track->audio() ? "audio" : "other");
  return Err::UnsupportedFunction;
}

Err CdAudioDevice::namedTrack(const ParsedCommand& command, const TrackEntry*& track) {
  // No track named is not an error: the pointer stays as the caller set it, and null then means
  // the whole disc.
  if (!command.has(Item::Track)) return Err::Ok;
  const uint32_t number = command.value(Item::Track).number;
  track = toc_.track(number);
  if (track != nullptr) return Err::Ok;
  detail_ = "track " + std::to_string(number) + " is not on the disc, which has tracks 1 to " +
            std::to_string(toc_.tracks.size()) + ".";
  return Err::OutOfRange;
}

Err CdAudioDevice::set(const ParsedCommand& command) {
  // The items are applied in turn, volume, time format, then door, so a failure at the door leaves
  // the earlier changes in force.
  if (hasVolumeItems(command)) {
    // The change is made on a copy and kept only once the backend has accepted it, so volume_
    // never shows a refused setting.
    Volume next = volume_;
    if (Err e = setVolumeItems(command, next, detail_); e != Err::Ok) return e;
    if (Err e = backend_->setVolume(next, detail_); e != Err::Ok) return e;
    volume_ = next;
  }
  if (command.has(Item::SetTimeFormat)) {
    timeFormat_ = static_cast<TimeFormat>(command.value(Item::SetTimeFormat).number);
  }
  // Door values 0 and 1 close and open; the higher ones lock and unlock.
  if (command.has(Item::Door) && command.value(Item::Door).number > 1) {
    const bool locked = command.value(Item::Door).number == kDoorLocked;
    if (Err e = backend_->setDoorLock(locked); e != Err::Ok) return e;
    doorLocked_ = locked;
  } else if (command.has(Item::Door)) {
    const bool open = command.value(Item::Door).number != 0;
    // The lock holds back opening only; a locked door may still be closed.
    if (open && doorLocked_) {
      detail_ = "The door is locked; set the device door unlocked first.";
      return Err::DeviceNotReady;
    }
    // Closing a closed door ends here, without reading the disc again.
    if (open == doorOpen_) return Err::Ok;
    // Play is stopped while the disc is still in place, before the door is moved.
    if (open && ready()) backend_->stop();
    if (Err e = backend_->setDoor(open); e != Err::Ok) return e;
    doorOpen_ = open;
    // Whatever is in the tray after it closes is read afresh.
    if (!open) reloadToc();
  }
  return Err::Ok;
}

Err CdAudioDevice::capability(const ParsedCommand& command, Reply& reply) const {
  if (command.has(Item::DeviceType)) return answer(reply, "cdaudio");
  // Any other capability asked about is answered FALSE.
  const bool yes =
      command.has(Item::CanPlay) || command.has(Item::CanEject) || command.has(Item::HasAudio);
  return answerBool(reply, yes);
}

Err CdAudioDevice::info(const ParsedCommand& command, Reply& reply) {
  if (command.has(Item::Product)) return answer(reply, backend_->product());
  refresh();
  if (!ready()) return notReady();
  if (command.has(Item::Identity)) return answer(reply, freedbDiscIdText(toc_));
  if (command.has(Item::Musicbrainz)) return musicbrainz(reply);
  if (command.has(Item::Title)) return text(command, TextField::Title, reply);
  if (command.has(Item::Performer)) return text(command, TextField::Performer, reply);
  if (command.has(Item::Songwriter)) return text(command, TextField::Songwriter, reply);
  // What remains is the catalogue number, which many discs do not carry.
  if (toc_.catalog.empty()) return Err::NotAvailable;
  return answer(reply, toc_.catalog);
}

Err CdAudioDevice::musicbrainz(Reply& reply) {
  std::string id;
  if (Err e = musicbrainzId(toc_, id, detail_); e != Err::Ok) return e;
  return answer(reply, id);
}

Err CdAudioDevice::text(const ParsedCommand& command, TextField field, Reply& reply) {
  const TrackEntry* track = nullptr;
  if (Err e = namedTrack(command, track); e != Err::Ok) return e;
  if (!text_) {
    // Read into a local first: after a failure text_ stays unset, and the next query asks the
    // backend again.
    DiscText read;
    if (Err e = backend_->readText(read); e != Err::Ok) return e;
    text_ = std::move(read);
  }
  // A drive's text is libcdio's, which should be UTF-8 but is not checked there.
  return answer(reply, asUtf8(text_->get(track ? track->number : 0, field)));
}

Err CdAudioDevice::play(const ParsedCommand& command) {
  refresh();
  if (!ready()) return notReady();
  // Without `from`, play goes on from where the backend stands; without `to`, it runs to the
  // lead-out.
  uint32_t from = backend_->state().frame;
  uint32_t to = toc_.leadOut;
  if (command.has(Item::From)) {
    if (Err e = position(command, Item::From, from); e != Err::Ok) return e;
  }
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, to); e != Err::Ok) return e;
  }
  // Equal ends pass as an empty range.
  if (from > to) {
    detail_ = runsBackwards(positionText(from), positionText(to));
    return Err::OutOfRange;
  }
  // Only a drive has a name to put in this text. An image holding nothing but data gets the bare
  // code from the test below.
  if (!backend_->driveName().empty() &&
      std::none_of(toc_.tracks.begin(), toc_.tracks.end(),
                   [](const TrackEntry& t) { return t.audio(); })) {
    detail_ = driveProblemText(DriveProblem::DataOnly, std::string(backend_->driveName()));
    return Err::DataTrack;
  }
  // A CD player plays audio only: not from inside a data track, and not on
  // into the next one.
  if (const TrackEntry* at = toc_.trackAt(from); !at->audio() && from < toc_.trackEnd(*at)) {
    // A start at or beyond the data track's end, such as the lead-out, is let through, as none of
    // its data would be played.
    return Err::DataTrack;
  }
  // The range is cut at the first data track after `from`: with data starting at 30000, a play
  // from 0 to 50000 ends at 30000. Stopping at the first match relies on the tracks being in
  // ascending order.
  for (const TrackEntry& t : toc_.tracks) {
    if (!t.audio() && t.start > from) {
      to = std::min(to, t.start);
      break;
    }
  }
  if (Err e = backend_->play(from, to, detail_); e != Err::Ok) return e;
  return startedPlay(command.has(Item::Wait));
}

// The manager waits for the play without its lock, and watches it for its
// notice: an image's player, or a drive polled for its state.
Err CdAudioDevice::startedPlay(bool wait) {
  started_ = backend_->waitable();
  // With a waitable in hand the call returns at once even when a wait was asked for; it blocks
  // here only when there is none.
  return started_ || !wait ? Err::Ok : backend_->waitUntilDone();
}

// Handed out once: the exchange leaves null behind, so a second call finds nothing to wait for.
std::shared_ptr<Waitable> CdAudioDevice::waitable() { return std::exchange(started_, nullptr); }

void CdAudioDevice::shutdown() { backend_->endWaits(); }

Err CdAudioDevice::seek(const ParsedCommand& command) {
  refresh();
  if (!ready()) return notReady();
  // A seek with neither item goes to the disc's start; a given `to` wins over the end.
  uint32_t frame = toc_.start();
  if (command.has(Item::ToEnd)) frame = toc_.leadOut;
  if (command.has(Item::To)) {
    if (Err e = position(command, Item::To, frame); e != Err::Ok) return e;
  }
  return backend_->seek(frame);
}

Err CdAudioDevice::getToc(std::span<MCI_TOC_REC> out, size_t& written) {
  written = 0;
  refresh();
  if (!ready()) return notReady();
  // Nothing can be written to an empty span, so it is refused rather than reported as zero
  // records.
  if (out.empty()) return Err::ParameterOverflow;
  written = writeTocRecords(toc_, out);
  return Err::Ok;
}

OpenResult openCdaudio(std::string_view element, OpenContext& context) {
  OpenResult result;
  std::string source(element);
  bool fromFile = false;  // a faulty source is then a faulty configuration
  if (source.empty()) {
    // The configuration must be readable here because the source itself comes from it.
    const ConfigResult* config = &context.config();
    if (config->error != Err::Ok) {
      result.error = config->error;
      result.detail = config->detail;
      return result;
    }
    source = config->config.cdDevice;
    fromFile = config->config.cdDeviceLine != 0;
  }

  // An image plays to the configured output; a configuration that cannot be
  // read fails its plays, not an open that names its own image.
  CdOutput output;
  if (const ConfigResult& config = context.config(); config.error == Err::Ok) {
    output.playback = config.config.cdPlayback;
    output.pcm = config.config.audioOutput;
    output.masterVolume = static_cast<uint32_t>(config.config.sys.masterVolume);
    output.deemphasis = config.config.cdDeemphasis;
  } else {
    output.error = config.error;
    output.detail = config.detail;
  }

  std::string cause;
  bool systemFailure = false;
  auto backend = openCdBackend(source, output, context.clock(), cause, &systemFailure);
  if (!backend) {
    // Short of descriptors or memory, or refused access: neither the file
    // nor the configuration is at fault.
    result.error = systemFailure ? Err::SystemFailure
                   : fromFile    ? Err::BadConfiguration
                                 : Err::NoDevice;
    // The order of the cases above matters: a refusal by the system is reported as such even when
    // the configuration named the source.
    result.detail = cause;
    return result;
  }
  auto device = std::make_unique<CdAudioDevice>(std::move(backend));
  // start() fails only for an image, which is why the text can speak of one.
  if (device->start() != Err::Ok) {
    result.error = fromFile ? Err::BadConfiguration : Err::NoDevice;
    result.detail = placedText("the disc image holds no readable table of contents", source);
    return result;
  }
  result.device = std::move(device);
  // The name actually opened, which is the configured device when the element was empty.
  result.source = source;
  return result;
}

void CdAudioDevice::setMasterVolume(uint32_t percent) {
  // The device's own volume goes along unchanged, so a status query still reports what set()
  // stored.
  backend_->setMasterVolume(percent, volume_);
}

}  // namespace mdm
