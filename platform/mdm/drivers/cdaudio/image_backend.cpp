// A disc image: the table of contents comes from our readers, the sound from
// the disc's audio through the player. The door is the device's business; an
// image has nothing to move.
#include "image_backend.h"

#include "language/toc.h"

namespace mdm {

ImageBackend::ImageBackend(Disc disc, CdOutput output, Clock& clock)
    : PlayerBackend(disc.audio(), std::move(output), clock),
      disc_(std::move(disc)),
      product_("CD audio disc image (" + disc_.kindName + ")") {}

Err ImageBackend::readToc(Toc& toc) {
  const Err e = makeToc(disc_.table, toc);
  if (e == Err::Ok) follow(toc);
  return e;
}

}  // namespace mdm
