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

// What an image holds before track 1's INDEX 01 is audio where a file gives
// it (a cue sheet's INDEX 00, a .toc's START); a PREGAP is silence no file
// holds, as is a data track.
uint32_t ImageBackend::firstAudio(const Toc& toc) const {
  if (toc.empty() || !toc.tracks.front().audio()) return toc.start();
  const uint64_t before = uint64_t{toc.start() - kPregapFrames} * disc_.format.samplesPerFrame();
  uint64_t at = 0;
  for (const Segment& s : disc_.layout) {
    if (at >= before) break;
    if (s.kind != SegmentKind::Silence && s.samples > 0) return kPregapFrames;
    at += s.samples;
  }
  return toc.start();
}

}  // namespace mdm
