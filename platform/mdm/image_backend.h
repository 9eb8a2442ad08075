/*
 * Presents a disc image as a CdBackend: disc data and samples come from the Disc it owns, and
 * transport calls go to an ImageTransport built on the given clock.
 */
#pragma once

#include <string>

#include "cd_backend.h"
#include "disc/disc.h"

namespace mdm {

// A disc image read by our own readers; play is the clock transport.
class ImageBackend final : public CdBackend {
 public:
  ImageBackend(Disc disc, Clock& clock);

  bool isImage() const override { return true; }
  std::string_view product() const override { return product_; }
  Err readToc(Toc& toc) override;
  bool mediaChanged() override { return false; }
  Err setDoor(bool) override { return Err::Ok; }
  Err play(uint32_t from, uint32_t to) override;
  Err pause() override;
  Err resume() override;
  Err stop() override;
  Err seek(uint32_t frame) override;
  TransportState state() override;
  Err waitUntilDone() override;
  std::unique_ptr<SampleSource> audio() const override { return disc_.audio(); }

 private:
  // Must stay ahead of product_: members are initialised in declaration order, and product_ is
  // built from disc_.kindName after the constructor's argument has been moved here.
  Disc disc_;
  ImageTransport transport_;
  std::string product_;
};

}  // namespace mdm
