// A disc image: the table of contents comes from our readers, play is the
// clock transport. The door is the device's business; an image has nothing
// to move.
#include "image_backend.h"

namespace mdm {

ImageBackend::ImageBackend(Disc disc, Clock& clock)
    : disc_(std::move(disc)),
      transport_(clock),
      product_("CD audio disc image (" + disc_.kindName + ")") {}

Err ImageBackend::readToc(Toc& toc) { return makeToc(disc_.table, toc); }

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
