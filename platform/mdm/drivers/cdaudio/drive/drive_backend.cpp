/*
 * Plays a range of CD frames by telling the drive to start, then learns how it is getting on by
 * reading its subchannel. state() is the centre of it: pause, resume, stop and the waits ask it
 * for the mode, and it refreshes position_ and notices when a play has ended. Waits compare a
 * generation number taken earlier with the current one, so a command ends them by moving the
 * number, without having to signal anyone.
 */
#include "drive_backend.h"

#include <cdio/audio.h>
#include <cdio/mmc.h>

#include <string_view>

#include "language/detail_text.h"

namespace mdm {
namespace {

// In microseconds, a tenth of a second: a wait can notice the end of a play about that much late.
constexpr uint64_t kPollMicros = 100'000;

// Takes an absolute frame, lead-in offset included, so 150 becomes 00:02:00. state() converts back
// with cdio_msf_to_lba, which counts the same way.
msf_t toMsf(uint32_t frame) {
  msf_t msf;
  cdio_lba_to_msf(static_cast<lba_t>(frame), &msf);
  return msf;
}

}  // namespace

class DriveBackend::PlayWait final : public Waitable {
 public:
  PlayWait(DriveBackend& drive, uint64_t generation) : drive_(drive), generation_(generation) {}
  Err wait(std::string&) override {
    drive_.waitFor(generation_);
    return Err::Ok;
  }

 private:
  // The manager holds the device, and so this backend, for as long as it waits.
  DriveBackend& drive_;
  // Taken when the waitable is made, not when wait() begins: a command that comes in between makes
  // the wait return at once.
  uint64_t generation_;
};

DriveBackend::DriveBackend(Drive drive, Clock& clock) : drive_(std::move(drive)), clock_(clock) {}

DriveBackend::~DriveBackend() {
  std::lock_guard lock(mutex_);
  // playing_ stays set through a pause, so a paused play is stopped here too.
  if (drive_.cdio() != nullptr && playing_) cdio_audio_stop(drive_.cdio());
}

Err DriveBackend::readToc(Toc& toc) {
  std::lock_guard lock(mutex_);
  return drive_.readToc(toc);
}

Err DriveBackend::readText(DiscText& text) {
  std::lock_guard lock(mutex_);
  return drive_.readText(text);
}

bool DriveBackend::mediaChanged() {
  std::lock_guard lock(mutex_);
  return drive_.mediaChanged();
}

Err DriveBackend::setDoor(bool open) {
  std::lock_guard lock(mutex_);
  ++generation_;
  // Cleared so that the next state() does not take the halted play for one that ran to its end and
  // move the position to to_.
  playing_ = false;
  return drive_.setDoor(open);
}

Err DriveBackend::setDoorLock(bool locked) {
  std::lock_guard lock(mutex_);
  return drive_.setDoorLock(locked);
}

Err DriveBackend::play(uint32_t from, uint32_t to, std::string&) {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
  position_ = from;
  if (from >= to) {
    playing_ = false;
    // An empty range starts nothing but still halts what was playing; the lock is recursive, so
    // stop() can take it again.
    return stop();
  }
  msf_t start = toMsf(from);
  msf_t end = toMsf(to);
  if (Err e = fromDriver(cdio_audio_play_msf(drive_.cdio(), &start, &end)); e != Err::Ok) return e;
  to_ = to;
  playing_ = true;
  return Err::Ok;
}

Err DriveBackend::pause() {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
  // Only a running play is paused, and playing_ is kept, since the play can still be resumed.
  if (state().mode != Mode::Playing) return Err::Ok;
  return fromDriver(cdio_audio_pause(drive_.cdio()));
}

// Leaves the generation alone, so a waitable taken while paused can still follow the play once it
// goes on.
Err DriveBackend::resume(std::string&) {
  std::lock_guard lock(mutex_);
  if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
  if (state().mode != Mode::Paused) return Err::Ok;
  return fromDriver(cdio_audio_resume(drive_.cdio()));
}

Err DriveBackend::stop() {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
  // Asked before playing_ is cleared: a play that has just run out is then still recorded as
  // ending at to_.
  const TransportState now = state();
  position_ = now.frame;
  playing_ = false;
  if (now.mode != Mode::Playing && now.mode != Mode::Paused) return Err::Ok;
  return fromDriver(cdio_audio_stop(drive_.cdio()));
}

Err DriveBackend::seek(uint32_t frame) {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (Err e = stop(); e != Err::Ok) return e;
  // Set after stop(), which writes the position it stopped at. The drive itself does not move; the
  // frame is only what state() reports until the next play.
  position_ = frame;
  return Err::Ok;
}

TransportState DriveBackend::state() {
  std::lock_guard lock(mutex_);
  if (drive_.cdio() == nullptr) return {Mode::Open, position_};
  cdio_subchannel_t sc{};
  if (cdio_audio_read_subchannel(drive_.cdio(), &sc) == DRIVER_OP_SUCCESS) {
    switch (sc.audio_status) {
      case CDIO_MMC_READ_SUB_ST_PLAY:
        position_ = static_cast<uint32_t>(cdio_msf_to_lba(&sc.abs_addr));
        return {Mode::Playing, position_};
      case CDIO_MMC_READ_SUB_ST_PAUSED:
        position_ = static_cast<uint32_t>(cdio_msf_to_lba(&sc.abs_addr));
        return {Mode::Paused, position_};
      default:
        break;
    }
  }
  if (playing_) {
    // The drive no longer plays what we started: it has reached the end.
    playing_ = false;
    // The subchannel is not used for the position here, so the end of the range stands in for it.
    position_ = to_;
  }
  return {Mode::Stopped, position_};
}

Err DriveBackend::waitUntilDone() {
  uint64_t generation = 0;
  {
    // Held only for the copy: a recursive lock kept here would stay held through the sleeps in
    // waitFor() and shut out the very commands that end the wait.
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  waitFor(generation);
  return Err::Ok;
}

std::shared_ptr<Waitable> DriveBackend::waitable() {
  std::lock_guard lock(mutex_);
  return std::make_shared<PlayWait>(*this, generation_);
}

void DriveBackend::endWaits() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

void DriveBackend::waitFor(uint64_t generation) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // The generation is compared first, so a wait whose play was replaced by a new one ends
      // although the drive is playing again.
      if (generation_ != generation || state().mode != Mode::Playing) return;
    }
    // Sleeps with the lock released, so that other threads' commands get in between two polls.
    clock_.sleepMicros(kPollMicros);
  }
}

// The drive's own output, where it lets its level be set (most drives do
// not): both channels to each of its four ports, as 0-255 levels.
Err DriveBackend::setVolume(const Volume& volume, std::string& detail) {
  std::lock_guard lock(mutex_);
  if (drive_.cdio() == nullptr) return Err::DeviceNotReady;
  auto level = [](bool on, uint32_t percent) {
    // Multiplied before dividing to keep the integer precision: 50 percent gives 12750 / 100 =
    // 127, and 100 percent gives 255.
    return static_cast<uint8_t>(on ? percent * 255 / 100 : 0);
  };
  cdio_audio_volume_t levels{};
  levels.level[0] = levels.level[2] = level(volume.left, volume.leftLevel);
  levels.level[1] = levels.level[3] = level(volume.right, volume.rightLevel);
  if (cdio_audio_set_volume(drive_.cdio(), &levels) == DRIVER_OP_SUCCESS) return Err::Ok;
  detail = DetailText()
               .text("The drive does not let its volume be set (")
               .name(drive_.name())
               .text(").")
               .str();
  return Err::UnsupportedFunction;
}

}  // namespace mdm
