#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "files/regular_file.h"
#include "player_backend.h"

namespace mdm {

// A disc image read by our own readers, played by the shared player.
class ImageBackend final : public PlayerBackend {
 public:
  // `image` is the file the disc was read from.
  ImageBackend(Disc disc, CdOutput output, Clock& clock, const std::string& image);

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
  // The image and the files it names, read by name as they play: held so
  // that nothing the process writes goes over them (see open_files.h).
  std::vector<UniqueFd> held_;
};

}  // namespace mdm
