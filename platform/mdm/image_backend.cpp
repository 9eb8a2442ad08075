// A disc image: the table of contents comes from libcdio, play is the clock
// transport. The door is the device's business; an image has nothing to move.
#include "image_backend.h"

namespace mdm {

ImageBackend::ImageBackend(CdioHandle cdio, Clock& clock)
    : cdio_(std::move(cdio)), transport_(clock) {
  switch (sourceKind(cdio_.get())) {
    case SourceKind::CdrdaoToc:
      product_ = "CD audio disc image (cdrdao TOC)";
      break;
    case SourceKind::Nrg:
      product_ = "CD audio disc image (Nero NRG)";
      break;
    default:
      product_ = "CD audio disc image (CUE/BIN)";
      break;
  }
}

Err ImageBackend::readToc(Toc& toc) { return readCdioToc(cdio_.get(), toc); }

Err ImageBackend::play(uint32_t from, uint32_t to) {
  transport_.play(from, to);
  return Err::Ok;
}

Err ImageBackend::pause() {
  transport_.pause();
  return Err::Ok;
}

Err ImageBackend::resume() {
  transport_.resume();
  return Err::Ok;
}

Err ImageBackend::stop() {
  transport_.stop();
  return Err::Ok;
}

Err ImageBackend::seek(uint32_t frame) {
  transport_.seek(frame);
  return Err::Ok;
}

TransportState ImageBackend::state() { return transport_.state(); }

Err ImageBackend::waitUntilDone() {
  transport_.waitUntilDone();
  return Err::Ok;
}

}  // namespace mdm
