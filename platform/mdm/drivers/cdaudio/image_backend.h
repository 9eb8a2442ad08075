#pragma once

#include <memory>
#include <string>

#include "audio/player.h"
#include "cd_backend.h"
#include "disc/disc.h"

namespace mdm {

// A disc image read by our own readers, played by the shared player: aloud
// through ALSA, or silently against the clock for the output "none".
class ImageBackend final : public CdBackend {
 public:
  ImageBackend(Disc disc, CdOutput output, Clock& clock);
  ~ImageBackend() override;

  bool isImage() const override { return true; }
  std::string_view product() const override { return product_; }
  Err readToc(Toc& toc) override;
  bool mediaChanged() override { return false; }
  Err setDoor(bool) override { return Err::Ok; }
  Err play(uint32_t from, uint32_t to, std::string& detail) override;
  Err pause() override;
  Err resume(std::string& detail) override;
  Err stop() override;
  Err seek(uint32_t frame) override;
  TransportState state() override;
  Err waitUntilDone() override;
  Err setVolume(const Volume& volume, std::string& detail) override;
  std::shared_ptr<Waitable> waitable() override { return player_; }
  std::unique_ptr<SampleSource> audio() const override { return disc_.audio(); }

 private:
  Disc disc_;
  CdOutput output_;
  std::string product_;
  std::unique_ptr<SampleSource> audio_;  // what the player reads
  std::shared_ptr<Player> player_;
};

}  // namespace mdm
