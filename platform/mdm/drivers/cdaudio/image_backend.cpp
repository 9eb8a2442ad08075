// A disc image: the table of contents comes from our readers, the sound from
// the disc's audio through the player. The door is the device's business; an
// image has nothing to move.
#include "image_backend.h"

#include "toc.h"

namespace mdm {
namespace {

// Stereo sample frames in a CD frame.
constexpr uint64_t kSamplesPerFrame = 588;

// The disc's audio starts at LSN 0, absolute frame 150.
uint64_t toSample(uint32_t frame) {
  return frame < kPregapFrames ? 0 : uint64_t{frame - kPregapFrames} * kSamplesPerFrame;
}

uint32_t toFrame(uint64_t sample) {
  return static_cast<uint32_t>(sample / kSamplesPerFrame) + kPregapFrames;
}

}  // namespace

ImageBackend::ImageBackend(Disc disc, CdOutput output, Clock& clock)
    : disc_(std::move(disc)),
      output_(std::move(output)),
      product_("CD audio disc image (" + disc_.kindName + ")"),
      audio_(disc_.audio()),
      player_(makePlayer(output_.pcm, *audio_, clock)) {
  Volume volume;
  volume.master = output_.masterVolume;
  player_->setVolume(volume);
}

// The player's thread reads the audio: it ends before the audio goes.
ImageBackend::~ImageBackend() { player_->stop(); }

Err ImageBackend::readToc(Toc& toc) { return makeToc(disc_.table, toc); }

Err ImageBackend::play(uint32_t from, uint32_t to, std::string& detail) {
  if (output_.error != Err::Ok) {
    detail = output_.detail;
    return output_.error;
  }
  return player_->play(toSample(from), toSample(to), detail);
}

Err ImageBackend::pause() {
  player_->pause();
  return Err::Ok;
}

Err ImageBackend::resume(std::string& detail) { return player_->resume(detail); }

Err ImageBackend::stop() {
  player_->stop();
  return Err::Ok;
}

Err ImageBackend::seek(uint32_t frame) {
  player_->seek(toSample(frame));
  return Err::Ok;
}

TransportState ImageBackend::state() {
  const PlayState now = player_->state();
  return {now.mode, toFrame(now.frame)};
}

// Exactly as waveaudio: the master volume times the device's.
Err ImageBackend::setVolume(const Volume& volume, std::string&) {
  Volume scaled = volume;
  scaled.master = output_.masterVolume;
  player_->setVolume(scaled);
  return Err::Ok;
}

Err ImageBackend::waitUntilDone() {
  std::string detail;
  return player_->wait(detail);
}

}  // namespace mdm
