#pragma once

#include <string>

#include "cd_backend.h"
#include "cdio_handle.h"

namespace mdm {

class ImageBackend final : public CdBackend {
 public:
  ImageBackend(CdioHandle cdio, Clock& clock);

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

 private:
  CdioHandle cdio_;
  ImageTransport transport_;
  std::string product_;
};

}  // namespace mdm
