// What a CD audio device needs from the thing that holds the disc: a drive
// through libcdio's audio calls, or a disc image played by the shared player.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "audio/sample_source.h"
#include "audio/volume.h"
#include "clock.h"
#include "disc/disc_text.h"
#include "language/errors.h"
#include "language/toc.h"
#include "settings/config.h"
#include "transport.h"
#include "waitable.h"

namespace mdm {

// Where a disc image's or a drive's sound goes: [audio] output and the master
// volume, or why the configuration gives none (an image named by its open
// still opens then, and only play fails); and whether a drive plays through
// it or through its own output.
struct CdOutput {
  CdPlayback playback = CdPlayback::Digital;
  std::string pcm = "default";
  uint32_t masterVolume = 100;
  bool deemphasis = true;  // tracks flagged for pre-emphasis are de-emphasised
  Err error = Err::Ok;
  std::string detail;
};

class CdBackend {
 public:
  virtual ~CdBackend() = default;

  virtual bool isImage() const = 0;
  virtual std::string_view product() const = 0;
  // The drive as the user's texts name it; empty for an image.
  virtual std::string_view driveName() const { return {}; }

  // DeviceNotReady when there is no disc to read.
  virtual Err readToc(Toc& toc) = 0;
  // The disc's CD-Text, read when first asked for; empty where it has none.
  virtual Err readText(DiscText& text) {
    text = {};
    return Err::Ok;
  }
  // True once after the disc in a drive has been changed.
  virtual bool mediaChanged() = 0;
  virtual Err setDoor(bool open) = 0;
  // A drive's tray held in or let go; an image has no tray to hold.
  virtual Err setDoorLock(bool locked) {
    (void)locked;
    return Err::Ok;
  }

  // `detail` takes the text of a failure that says more than its code.
  virtual Err play(uint32_t from, uint32_t to, std::string& detail) = 0;
  virtual Err pause() = 0;
  virtual Err resume(std::string& detail) = 0;
  virtual Err stop() = 0;
  virtual Err seek(uint32_t frame) = 0;
  virtual TransportState state() = 0;
  // Blocks until the range in play has played out; for a backend whose
  // waitable() is null, which a wait must then hold the device for.
  virtual Err waitUntilDone() = 0;
  // What a wait on a play waits for without holding the device: the image's
  // player. Null for a drive.
  virtual std::shared_ptr<Waitable> waitable() { return nullptr; }
  // The device is being closed: every wait on it ends now. What plays
  // through the process's own output ends with it; a drive playing through
  // its own output plays on, as a CD player does.
  virtual void endWaits() {}
  // The device's volume: a disc image plays its sound at it, a drive that
  // plays through its own output is set to it where it lets itself be.
  // UnsupportedFunction, with the reason in `detail`, where it cannot be.
  virtual Err setVolume(const Volume& volume, std::string& detail) = 0;
  // The process's master volume changed; `volume` is the device's own.
  virtual void setMasterVolume(uint32_t percent, const Volume& volume) {
    (void)percent;
    (void)volume;
  }
  // The first frame a play or a seek may start at: track 1's start, or the
  // disc's first audio sector (LSN 0) where track 1 has audio before it. A
  // drive's pregap of track 1 is audio when track 1 is.
  virtual uint32_t firstAudio(const Toc& toc) const {
    if (toc.empty()) return toc.start();
    const TrackEntry& first = toc.tracks.front();
    return first.audio() && first.start > kPregapFrames ? kPregapFrames : first.start;
  }
  // A disc image's audio from LSN 0; null for a drive, which plays by itself.
  virtual std::unique_ptr<SampleSource> audio() const { return nullptr; }
};

// Opens what `source` names: a CD drive (a block device; empty: the default
// drive) through libcdio, in the drive module loaded for it, or a disc image through our own
// readers, which plays to `output`. Null when it cannot, with the cause for the user in `detail`,
// and `systemFailure` set when the system refused what it needed (descriptors, memory, access)
// rather than the source being wrong.
std::unique_ptr<CdBackend> openCdBackend(const std::string& source, const CdOutput& output,
                                         Clock& clock, std::string& detail,
                                         bool* systemFailure = nullptr);

}  // namespace mdm
