// A drive read digitally ([cdaudio] playback = digital): its audio sectors
// are read with libcdio-paranoia and played by the shared player, exactly as
// a disc image's audio is.
#pragma once

#include <mutex>

#include "drive.h"
#include "drive_audio.h"
#include "player_backend.h"
#include "sector_reader.h"

namespace mdm {

class DigitalDriveBackend final : public PlayerBackend {
 public:
  // `readers` makes the sector reader when the drive first plays.
  DigitalDriveBackend(Drive drive, CdOutput output, Clock& clock, SectorReaderFactory readers);
  // The player and the reading thread end before the drive closes.
  ~DigitalDriveBackend() override;

  bool isImage() const override { return false; }
  std::string_view product() const override { return drive_.product(); }
  std::string_view driveName() const override { return drive_.name(); }
  Err readToc(Toc& toc) override;
  Err readText(DiscText& text) override;
  bool mediaChanged() override;
  Err setDoor(bool open) override;
  Err setDoorLock(bool locked) override;
  Err play(uint32_t from, uint32_t to, std::string& detail) override;

 private:
  // The disc in the tray is going: nothing may read it any more.
  void forgetDisc();

  std::mutex driveLock_;  // one libcdio call at a time: the reading thread's or a command's
  Drive drive_;
  SectorReaderFactory readers_;
  DriveAudio& audio_;
  int32_t leadOut_ = 0;                 // LSN, of the table read last
  std::vector<DriveAudio::Span> data_;  // its data tracks
};

}  // namespace mdm
