// The cdaudio device: the CD audio commands over a drive or a disc image.
#pragma once

#include <memory>
#include <optional>

#include "cd_backend.h"
#include "device.h"
#include "language/time_format.h"
#include "language/toc.h"

namespace mdm {

class CdAudioDevice final : public Device {
 public:
  explicit CdAudioDevice(std::unique_ptr<CdBackend> backend);

  // Reads the table of contents; a drive without a disc is fine, an image
  // without a readable table is DeviceNotReady.
  Err start();
  Err execute(const ParsedCommand& command, Reply& reply) override;
  Err getToc(std::span<MCI_TOC_REC> out, size_t& written) override;
  std::shared_ptr<Waitable> waitable() override;
  void shutdown() override;
  void setMasterVolume(uint32_t percent) override;

 private:
  bool ready() const { return hasDisc_ && !doorOpen_; }
  Err notReady();
  void refresh();
  void reloadToc();
  Err position(const ParsedCommand& command, Item item, uint32_t& frame);
  // A point as the time format in force writes it.
  std::string positionText(uint32_t frame) const;
  Err status(const ParsedCommand& command, Reply& reply);
  Err set(const ParsedCommand& command);
  Err capability(const ParsedCommand& command, Reply& reply) const;
  Err info(const ParsedCommand& command, Reply& reply);
  Err text(const ParsedCommand& command, TextField field, Reply& reply);
  Err musicbrainz(Reply& reply);
  // The track `track` names, or OutOfRange when the disc has no such track.
  Err namedTrack(const ParsedCommand& command, const TrackEntry*& track);
  Err play(const ParsedCommand& command);
  Err seek(const ParsedCommand& command);
  Err startedPlay(bool wait);

  std::unique_ptr<CdBackend> backend_;
  Toc toc_;
  std::optional<DiscText> text_;  // of the disc in toc_, once asked for
  bool hasDisc_ = false;
  bool doorOpen_ = false;
  bool doorLocked_ = false;
  TimeFormat timeFormat_ = TimeFormat::Msf;
  Volume volume_;  // as set: the master volume is the backend's business
  // What the last command started that a wait waits for without the
  // manager's lock: an image's play or resume.
  std::shared_ptr<Waitable> started_;
};

OpenResult openCdaudio(std::string_view element, OpenContext& context);

}  // namespace mdm
