// A CD's sound played by a cdaudio device and captured by ALSA's file PCM:
// what the image and the drive tests share. A test's constructor writes the
// disc: `disc_` is the sound of every LSN, `cue_` the sheet the open names.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "sound_fixture.h"

namespace mdm::test {

inline constexpr uint64_t kCdFrame = 588;  // sample frames in a CD frame

class CdSoundTest : public ::testing::Test {
 protected:
  CdSoundTest() : sound_(clock_) {}

  // The samples of LSN [from, to).
  std::vector<int16_t> cd(uint64_t from, uint64_t to) const {
    return {disc_.begin() + static_cast<ptrdiff_t>(from * kCdFrame * kChannels),
            disc_.begin() + static_cast<ptrdiff_t>(to * kCdFrame * kChannels)};
  }

  std::string send(const std::string& command) { return sound_.send(command); }
  std::string open() { return send("open " + cue_ + " type cdaudio alias cd"); }
  std::vector<int16_t> captured() { return readRaw(sound_.capture()); }

  FakeClock clock_;
  SoundTest sound_;
  std::vector<int16_t> disc_;
  std::string cue_;
};

}  // namespace mdm::test
