#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "player_backend.h"

namespace mdm {

// A disc image read by our own readers, played by the shared player.
class ImageBackend final : public PlayerBackend {
 public:
  // Keeps the disc's files open (Disc::held): they are read by name as they
  // play, and nothing the process writes may go over them (see open_files.h).
  ImageBackend(Disc disc, CdOutput output, Clock& clock);

  bool isImage() const override { return true; }
  std::string_view product() const override { return product_; }
  Err readToc(Toc& toc) override;
  Err readText(DiscText& text) override {
    text = disc_.text;
    return Err::Ok;
  }
  uint32_t firstAudio(const Toc& toc) const override;
  bool mediaChanged() override { return false; }
  Err setDoor(bool) override { return Err::Ok; }
  std::unique_ptr<SampleSource> audio() const override { return disc_.audio(); }

 private:
  Disc disc_;
  std::string product_;
};

}  // namespace mdm
