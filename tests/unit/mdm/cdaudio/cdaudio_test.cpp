// A disc image played aloud by the cdaudio device: what it plays is captured
// by ALSA's file PCM and compared sample for sample with what the image's
// files hold; timing runs on the silent output against a fake clock.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/volume.h"
#include "cd_sound_fixture.h"
#include "fake_clock.h"
#include "process.hpp"
#include "sample_bytes.h"
#include "sound_fixture.h"

namespace mdm {
namespace {

using test::FakeClock;
using test::kChannels;

constexpr uint64_t kFrame = test::kCdFrame;

using test::fails;

std::string bytes(const std::vector<int16_t>& samples, bool bigEndian) {
  return test::sampleBytes(samples, bigEndian);
}

// A disc of four tracks, CD frames from 00:02:00 (LSN 0):
//   1  audio, a.bin little-endian  LSN 0-2
//   2  audio, b.bin MOTOROLA       LSN 3-5
//   3  data,  c.bin                LSN 6-7
//   4  audio, d.bin little-endian  LSN 8-9, lead-out at LSN 10
// `disc_` is the sound of every LSN; the data track's is never played.
class CdaudioSoundTest : public test::CdSoundTest {
 protected:
  CdaudioSoundTest() {
    disc_ = test::testSamples(10 * kFrame);
    support::writeFile(sound_.dir() / "a.bin", bytes(cd(0, 3), false));
    support::writeFile(sound_.dir() / "b.bin", bytes(cd(3, 6), true));
    support::writeFile(sound_.dir() / "c.bin", std::string(2 * 2352, '\x55'));
    support::writeFile(sound_.dir() / "d.bin", bytes(cd(8, 10), false));
    cue_ = (sound_.dir() / "disc.cue").string();
    support::writeFile(cue_,
                       "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                       "FILE \"b.bin\" MOTOROLA\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                       "FILE \"c.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n"
                       "FILE \"d.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n");
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n");
  }
};

// An image plays at the device's volume exactly as waveaudio would: the
// master volume times the channel's level, a channel off silent.
TEST_F(CdaudioSoundTest, PlaysAtTheDevicesVolumeAsWaveaudioDoes) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 90\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("status cd volume"), "100:100");
  ASSERT_EQ(send("set cd audio volume 40 left"), "");
  ASSERT_EQ(send("set cd audio right off"), "");
  EXPECT_EQ(send("status cd volume"), "40:100");
  EXPECT_EQ(send("status cd volume right"), "100");
  ASSERT_EQ(send("play cd from 00:02:00 to 00:02:03 wait"), "");
  std::vector<int16_t> expected = cd(0, 3);
  Volume volume;
  volume.master = 90;
  volume.leftLevel = 40;
  volume.right = false;
  applyVolume(volume, kChannels, expected);
  EXPECT_EQ(captured(), expected);
  EXPECT_EQ(send("set cd audio volume 101"), fails(Err::OutOfRange));
  EXPECT_EQ(send("status cd volume"), "40:100");
}

struct RangeCase {
  std::string format;
  std::string play;      // what follows "play cd"
  uint64_t first, last;  // LSN
};

TEST_F(CdaudioSoundTest, PlaysExactlyTheRangeAcrossFilesAndByteOrders) {
  const std::vector<RangeCase> cases{
      {"msf", "from 00:02:01 to 00:02:05", 1, 5},
      {"tmsf", "from 01:00:00:01 to 02:00:00:02", 1, 5},
      {"milliseconds", "from 2013 to 2066", 1, 5},
      {"msf", "from 00:02:00 to 00:02:03", 0, 3},
      // A range ends where the data track starts.
      {"msf", "from 00:02:00", 0, 6},
      {"tmsf", "from 02:00:00:01 to 04", 4, 6},
      {"tmsf", "from 04", 8, 10},
  };
  ASSERT_EQ(open(), "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + c.play);
    ASSERT_EQ(send("set cd time format " + c.format), "");
    ASSERT_EQ(send("play cd " + c.play + " wait"), "");
    EXPECT_EQ(captured(), cd(c.first, c.last));
    EXPECT_EQ(send("status cd mode"), "stopped");
  }
  EXPECT_EQ(send("status cd position"), "04:00:00:02");
}

// A hi-res album, sold as 96 kHz 24-bit FLAC files under a cue sheet (or a
// .toc), plays as the files hold it, bit for bit across them and in any
// range; the times and the table of contents stay in CD frames (1/75 s,
// 1280 samples), and a .toc's sample counts are the files' samples.
TEST(CdaudioHiRes, AnImageOverHiResFilesPlaysThemBitExact) {
  FakeClock clock;
  test::SoundTest sound(clock);
  constexpr uint64_t kHiResFrame = 96000 / 75;
  const std::vector<int32_t> all = test::wideSamples(5 * kHiResFrame + 100, 24);
  auto frames = [&](uint64_t from, uint64_t to) {
    return std::vector<int32_t>(all.begin() + static_cast<ptrdiff_t>(from * kChannels),
                                all.begin() + static_cast<ptrdiff_t>(to * kChannels));
  };
  // Track 1 is three CD frames; track 2 the rest, with 100 samples past a
  // whole frame, which the disc pads with silence.
  const uint64_t split = 3 * kHiResFrame, end = all.size() / kChannels;
  test::writeWideSound(sound.dir() / "01.flac", frames(0, split), 24,
                       SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000);
  test::writeWideSound(sound.dir() / "02.flac", frames(split, end), 24,
                       SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000);
  const std::string cue = (sound.dir() / "album.cue").string();
  support::writeFile(cue,
                     "FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "FILE \"02.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  const std::string toc = (sound.dir() / "album.toc").string();
  support::writeFile(toc,
                     "CD_DA\nTRACK AUDIO\nAUDIOFILE \"01.flac\" 0\nTRACK AUDIO\nAUDIOFILE "
                     "\"02.flac\" 0 " +
                         std::to_string(end - split) + "\n");
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n");
  for (const std::string& image : {cue, toc}) {
    SCOPED_TRACE(image);
    ASSERT_EQ(sound.send("open " + image + " type cdaudio alias cd"), "1");
    ASSERT_EQ(sound.send("set cd time format msf"), "");
    EXPECT_EQ(sound.send("status cd length track 1"), "00:00:03");
    EXPECT_EQ(sound.send("status cd position track 2"), "00:02:03");
    EXPECT_EQ(sound.send("status cd length"), "00:00:06");
    const std::vector<std::tuple<std::string, uint64_t, uint64_t>> plays{
        {"", 0, end},
        {"from 00:02:01 to 00:02:04", kHiResFrame, 4 * kHiResFrame},
        {"from 00:02:04", 4 * kHiResFrame, end},
    };
    for (const auto& [range, from, to] : plays) {
      SCOPED_TRACE(range);
      ASSERT_EQ(sound.send("play cd " + range + " wait"), "");
      std::vector<int32_t> want = frames(from, to);
      if (to == end) want.resize((6 * kHiResFrame - from) * kChannels, 0);  // the padding
      EXPECT_TRUE(test::readRawInts(sound.capture(), 4) == want) << "samples differ";
    }
    ASSERT_EQ(sound.send("close cd"), "");
  }
}

TEST_F(CdaudioSoundTest, ScalesByTheMasterVolume) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 30\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd from 00:02:02 to 00:02:04 wait"), "");
  std::vector<int16_t> want = cd(2, 4);
  for (int16_t& s : want) s = static_cast<int16_t>(s * 30 / 100);
  EXPECT_EQ(captured(), want);
}

TEST_F(CdaudioSoundTest, RefusesToPlayFromADataTrack) {
  ASSERT_EQ(open(), "1");
  for (const std::string play : {"from 00:02:06", "from 00:02:07 to 00:02:09"}) {
    SCOPED_TRACE(play);
    EXPECT_EQ(send("play cd " + play), fails(Err::DataTrack));
    EXPECT_EQ(send("status cd mode"), "stopped");
  }
  EXPECT_EQ(sound_.errorText(toCode(Err::DataTrack)),
            "The play starts in a data track; a CD player plays audio only.");
  // From a position that a seek left there, too.
  ASSERT_EQ(send("seek cd to 00:02:07"), "");
  EXPECT_EQ(send("play cd"), fails(Err::DataTrack));
  // The end of the disc is no track at all: nothing to play, nothing wrong.
  ASSERT_EQ(send("seek cd to end"), "");
  EXPECT_EQ(send("play cd wait"), "");
  EXPECT_EQ(send("status cd position"), "00:02:10");
}

TEST_F(CdaudioSoundTest, AnOutputThatCannotBeOpenedIsNamedWithAlsasReason) {
  sound_.configure("[audio]\noutput = nosuchcard\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("play cd"), fails(Err::CannotOpenOutput));
  EXPECT_EQ(
      sound_.errorText(toCode(Err::CannotOpenOutput)),
      "No sound device for output \"nosuchcard\"; to play anyway: MMPM2_OUTPUT=null, or [audio] "
      "output = null.");
  EXPECT_EQ(send("status cd mode"), "stopped");
}

TEST_F(CdaudioSoundTest, ABrokenConfigurationFailsPlayNotTheOpen) {
  sound_.configure("[sysvalues]\nmastervolume = eleven\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("status cd number of tracks"), "4");
  EXPECT_EQ(send("play cd"), fails(Err::BadConfiguration));
  EXPECT_EQ(send("status cd mode"), "stopped");
}

TEST_F(CdaudioSoundTest, TimingFollowsTheClockOnTheSilentOutput) {
  sound_.configure("[audio]\noutput = none\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd wait"), "");
  EXPECT_EQ(clock_.slept(), 80'000u) << "six frames, to the data track";
  EXPECT_EQ(send("status cd position"), "00:02:06");

  ASSERT_EQ(send("play cd from 00:02:00 to 00:02:06"), "");
  clock_.advanceSeconds(0.04);
  EXPECT_EQ(send("status cd position"), "00:02:03");
  ASSERT_EQ(send("pause cd"), "");
  clock_.advanceSeconds(5);
  EXPECT_EQ(send("status cd mode"), "paused");
  EXPECT_EQ(send("status cd position"), "00:02:03");
  const uint64_t resumed = clock_.slept();
  ASSERT_EQ(send("resume cd wait"), "");
  EXPECT_EQ(clock_.slept() - resumed, 40'000u);
  EXPECT_EQ(send("status cd mode"), "stopped");
  EXPECT_EQ(send("status cd position"), "00:02:06");
}

// Audio before track 1's INDEX 01 is reached by play and seek from the
// disc's first audio sector on, as a CD player reaches it by rewinding;
// track 1 still starts at its INDEX 01. Silence no file holds (a PREGAP) is
// no such audio: those positions stay refused.
TEST_F(CdaudioSoundTest, HiddenAudioBeforeTrackOneIsReachedWhereTheImageHasIt) {
  struct Case {
    std::string name, sheet;
    bool hidden;
  };
  const std::vector<Case> cases{
      {"index0.cue",
       "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:02\n"
       "FILE \"b.bin\" MOTOROLA\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       true},
      {"start.toc",
       "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 0\nSTART 00:00:02\nTRACK AUDIO\nFILE \"b.raw\" 0\n",
       true},
      {"pregap.cue",
       "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    PREGAP 00:00:02\n    INDEX 01 00:00:00\n",
       false},
  };
  // A .toc's raw files hold their samples most significant byte first.
  support::writeFile(sound_.dir() / "a.raw", bytes(cd(0, 3), true));
  support::writeFile(sound_.dir() / "b.raw", bytes(cd(3, 6), true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cue_ = (sound_.dir() / c.name).string();
    support::writeFile(cue_, c.sheet);
    ASSERT_EQ(open(), "1");
    ASSERT_EQ(send("set cd time format msf"), "");
    EXPECT_EQ(send("status cd position track 1"), "00:02:02");
    EXPECT_EQ(send("status cd start position"), "00:02:02");
    if (c.hidden) {
      ASSERT_EQ(send("play cd from 00:02:00 to 00:02:04 wait"), "");
      EXPECT_EQ(captured(), cd(0, 4));
      ASSERT_EQ(send("seek cd to 00:02:01"), "");
      EXPECT_EQ(send("status cd position"), "00:02:01");
      EXPECT_EQ(send("status cd current track"), "1");
      ASSERT_EQ(send("play cd to 00:02:03 wait"), "");
      EXPECT_EQ(captured(), cd(1, 3));
    } else {
      EXPECT_EQ(send("play cd from 00:02:00"), fails(Err::OutOfRange));
      EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)),
                "from 00:02:00 lies before the start, 00:02:02.");
      EXPECT_EQ(send("seek cd to 00:02:01"), fails(Err::OutOfRange));
    }
    EXPECT_EQ(send("play cd from 00:01:74"), fails(Err::OutOfRange));
    send("close cd");
  }
}

TEST(CdaudioWait, OtherThreadsAreAnsweredAndEndTheWait) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  const std::string cue = (sound.dir() / "disc.cue").string();
  support::writeFile(sound.dir() / "a.bin", bytes(test::testSamples(3 * kFrame), false));
  support::writeFile(cue, "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sound.configure("[audio]\noutput = none\n[sysvalues]\nmastervolume = 70\n");
  test::expectOtherThreadsAnsweredAndEndingTheWait(
      sound, clock, "open " + cue + " type cdaudio alias cd", "cd", 70);
}

// A disc of 79 minutes, its image a hole.
TEST(CdaudioThreads, ACloseUnderAWaitedOrWatchedPlayOnARealOutputEndsIt) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  const std::string cue = (sound.dir() / "disc.cue").string();
  support::writeFile(sound.dir() / "a.bin", "");
  std::filesystem::resize_file(sound.dir() / "a.bin", uint64_t{79} * 60 * 75 * 2352);
  support::writeFile(cue, "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n");
  test::expectThreadsEndingAPlayOnARealOutput(sound, "open " + cue + " type cdaudio alias cd",
                                              "cd");
}

}  // namespace
}  // namespace mdm
