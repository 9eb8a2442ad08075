// A length is a reply a script takes back: for every device type and time
// format, a seek to what `status length` says succeeds, `status position`
// then says the same, and a play to it is taken. Each fixture's length falls
// between two units of the formats that round (milliseconds, SMPTE frames),
// where a length rounded up would lie past the end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "fake_clock.h"
#include "sequencer/midi_writer.h"
#include "sound_fixture.h"

namespace mdm {
namespace {

using test::fails;

class TimeRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    sound_.configure("[audio]\noutput = none\n[cdaudio]\ndevice = odd.cue\n");
    // 101 CD frames: 1346.67 ms.
    test::writeSound(sound_.dir() / "odd-cd.wav", test::testSamples(101 * 588),
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    support::writeFile(sound_.dir() / "odd.cue",
                       "FILE odd-cd.wav WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // 12345 frames: 279.93 ms.
    test::writeSound(sound_.dir() / "odd.wav", test::testSamples(12345),
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 1000 ticks at 120 beats a minute: 1041.67 ms, 31.25 frames of 30.
    support::writeFile(
        sound_.dir() / "odd.mid",
        test::midiFile({{test::noteOn(0, 0, 60), test::noteOff(1000, 0, 60), test::endOfTrack()}}));
    support::Command ffmpeg;
    ffmpeg.program = "/usr/bin/ffmpeg";
    ffmpeg.args = {"-nostdin",
                   "-v",
                   "error",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=64x48:rate=25:duration=0.5",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=duration=0.4627",
                   "-c:v",
                   "mpeg4",
                   "-c:a",
                   "pcm_s16le",
                   "odd.avi"};
    ffmpeg.cwd = sound_.dir().string();
    ASSERT_EQ(support::runSeparate(ffmpeg).status, 0);
  }

  std::string send(const std::string& command) { return sound_.send(command); }

  test::FakeClock clock_;
  test::SoundTest sound_{clock_};
};

TEST_F(TimeRoundTrip, EveryLengthIsAPositionSeekPlayAndStatusTakeBack) {
  struct Device {
    std::string open;
    std::vector<std::string> formats;
    bool addressed;  // positions are the disc's addresses: its end is its start and length
  };
  const std::string dir = sound_.dir().string() + "/";
  const std::vector<Device> devices{
      {"open " + dir + "odd.wav type waveaudio alias d",
       {"milliseconds", "samples", "bytes", "mmtime"},
       false},
      {"open cdaudio alias d", {"milliseconds", "msf", "tmsf", "mmtime"}, true},
      {"open " + dir + "odd.mid type sequencer alias d",
       {"milliseconds", "song pointer", "smpte 24", "smpte 25", "smpte 30", "smpte 30 drop"},
       false},
      {"open " + dir + "odd.avi type digitalvideo alias d", {"milliseconds", "frames"}, false},
  };
  for (const Device& device : devices) {
    for (const std::string& format : device.formats) {
      SCOPED_TRACE(device.open.substr(device.open.rfind('/') + 1) + ", " + format);
      ASSERT_EQ(send(device.open), "1");
      ASSERT_EQ(send("set d time format " + format), "");
      const std::string length = send("status d length");
      EXPECT_EQ(send("seek d to end"), "");
      const std::string end = send("status d position");
      EXPECT_EQ(send("seek d to start"), "");
      if (!device.addressed) {
        EXPECT_EQ(end, length);
      } else if (format == "milliseconds" || format == "mmtime") {
        // A count: the start and the length add up to the end.
        EXPECT_EQ(std::stoull(send("status d position")) + std::stoull(length), std::stoull(end));
      }
      EXPECT_EQ(send("seek d to " + end), "");
      EXPECT_EQ(send("status d position"), end);
      EXPECT_EQ(send("play d from " + end + " to " + end), "");
      EXPECT_EQ(send("stop d"), "");
      EXPECT_EQ(send("status d position"), end);
      send("close d");
    }
  }
}

}  // namespace
}  // namespace mdm
