// Tracks flagged for pre-emphasis play de-emphasised, as a CD player plays
// them: the gain at each frequency is the analog 50/15 us curve's, and sox's
// `deemph`; a track without the flag, and every track with de-emphasis off,
// plays bit for bit.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cd_sound_fixture.h"
#include "process.hpp"
#include "sample_bytes.h"

namespace mdm {
namespace {

using test::kChannels;
using test::kRate;

constexpr uint64_t kFrame = test::kCdFrame;
constexpr uint64_t kToneFrames = 15 * kFrame;  // 0.2 s
constexpr double kTones[] = {100, 1000, 3000, 5000, 8000, 11000, 14000, 17000, 19000, 20000};

// The analog curve: |H(f)| of (1 + s 15 us) / (1 + s 50 us), in dB.
double analogGain(double f) {
  const double w = 2 * M_PI * f;
  return 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
}

// Each tone's gain in dB from `in` to `out` (stereo), leaving out the first
// 20 ms of each, where the filter settles.
std::vector<double> toneGains(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  std::vector<double> gains;
  for (size_t t = 0; t < std::size(kTones); ++t) {
    double a = 0, b = 0;
    for (uint64_t i = t * kToneFrames + 882; i < (t + 1) * kToneFrames; ++i) {
      a += std::pow(in[i * kChannels], 2);
      b += std::pow(out[i * kChannels], 2);
    }
    gains.push_back(10 * std::log10(b / a));
  }
  return gains;
}

// A disc of two tracks of the same tones, one after another: the first
// flagged for pre-emphasis (by `flags`), the second not.
class DeemphasisTest : public test::CdSoundTest {
 protected:
  DeemphasisTest() {
    for (const double f : kTones) {
      for (uint64_t i = 0; i < kToneFrames; ++i) {
        const double v = 16000 * std::sin(2 * M_PI * f * static_cast<double>(i) / kRate);
        track_.push_back(static_cast<int16_t>(std::lround(v)));
        track_.push_back(static_cast<int16_t>(std::lround(-v / 2)));
      }
    }
    disc_ = track_;
    disc_.insert(disc_.end(), track_.begin(), track_.end());
    support::writeFile(sound_.dir() / "disc.bin", test::sampleBytes(disc_, false));
    cue_ = (sound_.dir() / "disc.cue").string();
  }

  void writeCue(const std::string& firstTrackFlags) {
    support::writeFile(cue_,
                       "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n" + firstTrackFlags +
                           "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
  }

  // The disc's first track as sox de-emphasises it.
  std::vector<int16_t> soxDeemphasis() {
    const auto in = sound_.dir() / "track.raw";
    const auto out = sound_.dir() / "sox.raw";
    support::writeFile(in, test::sampleBytes(track_, false));
    const std::string raw = " -t raw -r 44100 -e signed -b 16 -c 2 -L ";
    const std::string command = "sox -D" + raw + in.string() + raw + out.string() + " deemph";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::readRaw(out);
  }

  std::vector<int16_t> track_;
};

TEST_F(DeemphasisTest, APreTrackPlaysOnTheCurveAndTheOthersBitForBit) {
  writeCue("    FLAGS DCP PRE\n");
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd wait"), "");
  const std::vector<int16_t> played = captured();
  ASSERT_EQ(played.size(), disc_.size());
  const std::vector<int16_t> first(played.begin(), played.begin() + track_.size());
  const std::vector<int16_t> second(played.begin() + track_.size(), played.end());
  EXPECT_EQ(second, track_);
  const std::vector<double> ours = toneGains(track_, first);
  const std::vector<double> sox = toneGains(track_, soxDeemphasis());
  for (size_t t = 0; t < std::size(kTones); ++t) {
    SCOPED_TRACE(kTones[t]);
    EXPECT_NEAR(ours[t], analogGain(kTones[t]), 0.1);
    EXPECT_NEAR(ours[t], sox[t], 0.1);
  }

  // Where a play starts does not change what it plays.
  ASSERT_EQ(send("play cd from 00:02:07 to 00:02:40 wait"), "");
  const std::vector<int16_t> part = captured();
  ASSERT_EQ(part.size(), 33 * kFrame * kChannels);
  for (size_t i = 0; i < part.size(); ++i)
    ASSERT_NEAR(part[i], first[7 * kFrame * kChannels + i], 1) << "sample " << i;

  // Off, every track is the disc's own sound.
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[cdaudio]\ndeemphasis = off\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd wait"), "");
  EXPECT_EQ(captured(), disc_);
}

TEST_F(DeemphasisTest, ADiscWithoutTheFlagPlaysBitForBit) {
  writeCue("    FLAGS DCP\n");
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd wait"), "");
  EXPECT_EQ(captured(), disc_);
}

// A hi-res image's flagged track is de-emphasised at its own rate and depth:
// on the analog curve at 96 kHz, 24-bit samples in and out.
TEST(DeemphasisHiRes, AtTheFilesRateAndDepth) {
  test::FakeClock clock;
  test::SoundTest sound(clock);
  constexpr uint32_t kHiRate = 96000;
  const uint64_t toneFrames = 15 * (kHiRate / 75);
  std::vector<int32_t> track;
  for (const double f : kTones) {
    for (uint64_t i = 0; i < toneFrames; ++i) {
      const double v = 4e6 * std::sin(2 * M_PI * f * static_cast<double>(i) / kHiRate);
      track.push_back(static_cast<int32_t>(std::lround(v)));
      track.push_back(static_cast<int32_t>(std::lround(-v / 2)));
    }
  }
  test::writeWideSound(sound.dir() / "pre.flac", track, 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                       kHiRate);
  const std::string cue = (sound.dir() / "pre.cue").string();
  support::writeFile(cue,
                     "FILE \"pre.flac\" WAVE\n  TRACK 01 AUDIO\n    FLAGS PRE\n"
                     "    INDEX 01 00:00:00\n");
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n");
  ASSERT_EQ(sound.send("open " + cue + " type cdaudio alias cd"), "1");
  ASSERT_EQ(sound.send("play cd wait"), "");
  const std::vector<int32_t> played = test::readRawInts(sound.capture(), 4);
  ASSERT_EQ(played.size(), track.size());
  for (size_t t = 0; t < std::size(kTones); ++t) {
    SCOPED_TRACE(kTones[t]);
    double a = 0, b = 0;
    for (uint64_t i = t * toneFrames + kHiRate / 50; i < (t + 1) * toneFrames; ++i) {
      a += std::pow(static_cast<double>(track[i * kChannels]), 2);
      b += std::pow(static_cast<double>(played[i * kChannels]), 2);
    }
    EXPECT_NEAR(10 * std::log10(b / a), analogGain(kTones[t]), 0.1);
  }
}

}  // namespace
}  // namespace mdm
