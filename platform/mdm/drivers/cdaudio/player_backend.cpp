/*
 * Turns the CD frames of the backend's commands into sample positions for the shared player, and
 * the player's position back into frames. The player reads the disc's audio through the
 * de-emphasis layer, and both hold it by shared pointer. Volume changes pass through here so that
 * the output's master level is put into each one.
 */
#include "player_backend.h"

#include <algorithm>

#include "language/toc.h"
#include "sector_reader.h"

namespace mdm {

// The disc's audio starts at LSN 0, absolute frame 150; a CD frame is 1/75 s
// of it at its rate.
uint32_t PlayerBackend::toFrame(uint64_t sample) const {
  // At 44100 Hz a CD frame is 588 samples, so sample 44100 is 75 frames in, absolute frame 225.
  return static_cast<uint32_t>(sample / samplesPerFrame_) + kPregapFrames;
}

// The members build on one another in the order the header declares them: audio_ must come before
// samplesPerFrame_ and deemphasized_, and player_ last. The minimum of 1 keeps toFrame() from
// dividing by zero at rates below 75.
PlayerBackend::PlayerBackend(std::unique_ptr<SampleSource> audio, CdOutput output, Clock& clock)
    : output_(std::move(output)),
      audio_(std::move(audio)),
      samplesPerFrame_(std::max<uint64_t>(audio_->format().rate / 75, 1)),
      deemphasized_(std::make_shared<DeemphasizedAudio>(audio_)),
      player_(makePlayer(output_.pcm, deemphasized_, clock)) {
  Volume volume;
  volume.master = output_.masterVolume;
  player_->setVolume(volume);
}

PlayerBackend::~PlayerBackend() { player_->stop(); }

Err PlayerBackend::play(uint32_t from, uint32_t to, std::string& detail) {
  // An output that could not be set up is reported only when a play is asked for.
  if (output_.error != Err::Ok) {
    detail = output_.detail;
    return output_.error;
  }
  return player_->play(sampleOfFrame(from, samplesPerFrame_), sampleOfFrame(to, samplesPerFrame_),
                       detail);
}

Err PlayerBackend::pause() {
  player_->pause();
  return Err::Ok;
}

Err PlayerBackend::resume(std::string& detail) { return player_->resume(detail); }

Err PlayerBackend::stop() {
  player_->stop();
  return Err::Ok;
}

Err PlayerBackend::seek(uint32_t frame) {
  player_->seek(sampleOfFrame(frame, samplesPerFrame_));
  return Err::Ok;
}

TransportState PlayerBackend::state() {
  const PlayState now = player_->state();
  return {now.mode, toFrame(now.frame)};
}

// Exactly as waveaudio: the master volume times the device's.
Err PlayerBackend::setVolume(const Volume& volume, std::string&) {
  // The caller's own master value is replaced, and its other settings are kept.
  Volume scaled = volume;
  scaled.master = output_.masterVolume;
  player_->setVolume(scaled);
  return Err::Ok;
}

void PlayerBackend::setMasterVolume(uint32_t percent, const Volume& volume) {
  // Stored first, because setVolume() takes the master level from output_.
  output_.masterVolume = percent;
  std::string detail;
  setVolume(volume, detail);
}

Err PlayerBackend::waitUntilDone() {
  std::string detail;
  return player_->wait(detail);
}

}  // namespace mdm
