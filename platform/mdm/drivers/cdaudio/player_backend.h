// What a disc image and a drive read digitally share: the disc's audio from
// LSN 0 played by the shared player, aloud through ALSA or silently against
// the clock for the output "none".
#pragma once

#include <memory>
#include <string>

#include "audio/player.h"
#include "cd_backend.h"
#include "deemphasized_audio.h"

namespace mdm {

class PlayerBackend : public CdBackend {
 public:
  // `audio` is what the player reads; it lives as long as the backend.
  PlayerBackend(std::unique_ptr<SampleSource> audio, CdOutput output, Clock& clock);
  // The player's thread reads the audio: it ends before the audio goes.
  ~PlayerBackend() override;

  Err play(uint32_t from, uint32_t to, std::string& detail) override;
  Err pause() override;
  Err resume(std::string& detail) override;
  Err stop() override;
  Err seek(uint32_t frame) override;
  TransportState state() override;
  Err waitUntilDone() override;
  Err setVolume(const Volume& volume, std::string& detail) override;
  void setMasterVolume(uint32_t percent, const Volume& volume) override;
  std::shared_ptr<Waitable> waitable() override { return player_; }
  // A wait is on the player's play, which no one could end once the device
  // is closed: it ends here, an image's and a digital drive's alike.
  void endWaits() override { player_->stop(); }

 protected:
  SampleSource& source() { return *audio_; }
  // The disc's table of contents: its tracks flagged for pre-emphasis play
  // de-emphasised, unless the output says not to.
  void follow(const Toc& toc) { deemphasized_->follow(toc, output_.deemphasis); }

 private:
  CdOutput output_;
  uint32_t toFrame(uint64_t sample) const;

  // Shared with the player, which whoever waits on it may keep past the
  // backend's end.
  std::shared_ptr<SampleSource> audio_;
  uint64_t samplesPerFrame_;                         // of audio_, in a CD frame of 1/75 s
  std::shared_ptr<DeemphasizedAudio> deemphasized_;  // audio_ as the player reads it
  std::shared_ptr<Player> player_;
};

}  // namespace mdm
