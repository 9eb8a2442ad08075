#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cd_backend.h"
#include "drive.h"

namespace mdm {

// A drive played through its own analog output ([cdaudio] playback =
// analog): play, pause and the position go through libcdio's audio calls, so
// the drive itself keeps the play state. A wait polls the drive
// from the waiting thread while other threads' commands go on, so every call
// holds the backend's own lock.
class DriveBackend final : public CdBackend {
 public:
  DriveBackend(Drive drive, Clock& clock);
  // A drive would go on playing after the process; no play outlives it.
  ~DriveBackend() override;

  bool isImage() const override { return false; }
  std::string_view product() const override { return drive_.product(); }
  std::string_view driveName() const override { return drive_.name(); }
  Err readToc(Toc& toc) override;
  Err readText(DiscText& text) override;
  bool mediaChanged() override;
  Err setDoor(bool open) override;
  Err setDoorLock(bool locked) override;
  Err play(uint32_t from, uint32_t to, std::string& detail) override;
  Err pause() override;
  Err resume(std::string& detail) override;
  Err stop() override;
  Err seek(uint32_t frame) override;
  TransportState state() override;
  Err waitUntilDone() override;
  Err setVolume(const Volume& volume, std::string& detail) override;
  std::shared_ptr<Waitable> waitable() override;
  void endWaits() override;

 private:
  class PlayWait;
  // Polls until the play started in `generation` ends, or another command
  // (stop, seek, pause, a new play, the device's close) ends the wait.
  void waitFor(uint64_t generation);

  Drive drive_;
  Clock& clock_;
  uint32_t position_ = 0;
  uint32_t to_ = 0;
  bool playing_ = false;
  std::recursive_mutex mutex_;  // commands call one another (seek stops)
  uint64_t generation_ = 0;     // moves with every command that ends a wait
};

}  // namespace mdm
