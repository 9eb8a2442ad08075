/*
 * Plays a drive's audio through the shared player, with driveLock_ keeping commands and the
 * reading thread from using the libcdio handle at once. Reading the table sets the lead-out and
 * data spans, which a play that finds no reader attached hands to audio_ with a new one. That
 * reader then stays until the disc goes, so the table must be read before playing.
 */
#include "digital_drive.h"

namespace mdm {

DigitalDriveBackend::DigitalDriveBackend(Drive drive, CdOutput output, Clock& clock,
                                         SectorReaderFactory readers)
    : PlayerBackend(std::make_unique<DriveAudio>(driveLock_), std::move(output), clock),
      drive_(std::move(drive)),
      readers_(readers),
      audio_(static_cast<DriveAudio&>(source())) {}

DigitalDriveBackend::~DigitalDriveBackend() { forgetDisc(); }

void DigitalDriveBackend::forgetDisc() {
  stop();
  audio_.detach();
}

Err DigitalDriveBackend::readToc(Toc& toc) {
  std::lock_guard lock(driveLock_);
  const Err e = drive_.readToc(toc);
  // Cleared before the error check, so a failed read leaves no spans of an earlier disc.
  leadOut_ = 0;
  data_.clear();
  if (e != Err::Ok) return e;
  follow(toc);
  leadOut_ = static_cast<int32_t>(toc.leadOut - kPregapFrames);
  for (const TrackEntry& t : toc.tracks) {
    if (!t.audio()) {
      data_.push_back({static_cast<int32_t>(t.start - kPregapFrames),
                       static_cast<int32_t>(toc.trackEnd(t) - kPregapFrames)});
    }
  }
  return Err::Ok;
}

Err DigitalDriveBackend::readText(DiscText& text) {
  std::lock_guard lock(driveLock_);
  return drive_.readText(text);
}

bool DigitalDriveBackend::mediaChanged() {
  bool changed = false;
  {
    std::lock_guard lock(driveLock_);
    changed = drive_.mediaChanged();
  }
  // The lock is released by now: audio_ shares it, and a read under way may need it to finish.
  if (changed) forgetDisc();
  return changed;
}

Err DigitalDriveBackend::setDoor(bool open) {
  forgetDisc();
  std::lock_guard lock(driveLock_);
  return drive_.setDoor(open);
}

Err DigitalDriveBackend::setDoorLock(bool locked) {
  std::lock_guard lock(driveLock_);
  return drive_.setDoorLock(locked);
}

Err DigitalDriveBackend::play(uint32_t from, uint32_t to, std::string& detail) {
  // An empty range makes no reader.
  if (!audio_.attached() && from < to) {
    std::unique_ptr<SectorReader> reader;
    {
      std::lock_guard lock(driveLock_);
      if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
      reader = readers_(drive_.cdio(), drive_.name(), detail);
    }
    if (!reader) return Err::Hardware;
    audio_.attach(std::move(reader), leadOut_, data_);
  }
  return PlayerBackend::play(from, to, detail);
}

}  // namespace mdm
