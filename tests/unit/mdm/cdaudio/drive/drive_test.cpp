// A drive played digitally, paranoia and the read-ahead included, against a
// stand-in: libcdio's own image driver opened on a BIN/CUE pair this test
// writes. Only tests do that; libmdm itself never hands an image to libcdio.
// What plays is captured by ALSA's file PCM and compared with the sectors.
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/volume.h"
#include "cdaudio/cd_sound_fixture.h"
#include "cdaudio_device.h"
#include "drive/digital_drive.h"
#include "drive/paranoia_reader.h"
#include "drive_problem.h"
#include "fake_clock.h"
#include "language/command_table.h"
#include "process.hpp"
#include "sample_bytes.h"
#include "sound_fixture.h"

namespace mdm {
namespace {

using test::FakeClock;
using test::kChannels;

constexpr uint64_t kFrame = test::kCdFrame;

using test::fails;

// The drive of the stand-in type: the cue sheet (or .toc) the open names,
// opened by libcdio as a drive, played as the configuration says.
OpenResult openStandIn(std::string_view element, OpenContext& context) {
  cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  OpenResult result;
  const std::string cue(element);
  CdioHandle cdio(cue.ends_with(".toc") ? cdio_open_cdrdao(cue.c_str())
                                        : cdio_open_cue(cue.c_str()));
  if (!cdio) {
    result.error = Err::NoDevice;
    return result;
  }
  CdOutput output;
  const ConfigResult& config = context.config();
  output.pcm = config.config.audioOutput;
  output.masterVolume = static_cast<uint32_t>(config.config.sys.masterVolume);
  output.deemphasis = config.config.cdDeemphasis;
  auto device = std::make_unique<CdAudioDevice>(std::make_unique<DigitalDriveBackend>(
      Drive(std::move(cdio), cue), output, context.clock(), openParanoiaReader));
  result.error = device->start();
  result.device = std::move(device);
  return result;
}

const DeviceType kStandIn[] = {{"cdaudio", "cdaudio01", cdaudioCommands(), openStandIn}};

// A disc of four tracks in one BIN file, sectors by LSN:
//   1  audio    0-99
//   2  audio  100-199
//   3  data   200-249
//   4  audio  250-299, lead-out at 300
class DriveStandIn : public test::CdSoundTest {
 protected:
  DriveStandIn() {
    disc_ = test::testSamples(300 * kFrame);
    bin_ = sound_.dir() / "disc.bin";
    support::writeFile(bin_, test::sampleBytes(disc_, false));
    cue_ = (sound_.dir() / "disc.cue").string();
    support::writeFile(cue_,
                       "CATALOG 0123456789012\n"
                       "FILE \"disc.bin\" BINARY\n"
                       "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                       "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n"
                       "  TRACK 03 MODE1/2352\n    INDEX 01 00:02:50\n"
                       "  TRACK 04 AUDIO\n    INDEX 01 00:03:25\n");
    sound_.addTypes(kStandIn);
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n");
  }

  std::filesystem::path bin_;
};

struct RangeCase {
  std::string play;      // what follows "play cd"
  uint64_t first, last;  // LSN
};

TEST_F(DriveStandIn, PlaysExactlyTheSectorsOfARange) {
  const std::vector<RangeCase> cases{
      // Across the boundary of tracks 1 and 2.
      {"from 00:02:50 to 00:03:40", 50, 115},
      // From the start on, to where the data track starts.
      {"from 00:02:00", 0, 200},
      // The last track to the lead-out.
      {"from 00:05:25", 250, 300},
      // Back before what was read ahead.
      {"from 00:02:01 to 00:02:03", 1, 3},
  };
  ASSERT_EQ(open(), "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.play);
    ASSERT_EQ(send("play cd " + c.play + " wait"), "");
    EXPECT_EQ(captured(), cd(c.first, c.last));
    EXPECT_EQ(send("status cd mode"), "stopped");
  }
}

// A drive's disc as an image's: the audio of track 1's pregap is reached
// from 00:02:00 on, and a track flagged for pre-emphasis is de-emphasised
// (the filter itself is tested on images).
TEST_F(DriveStandIn, ReachesTrackOnesPregapAndDeemphasisesAFlaggedTrack) {
  support::writeFile(cue_,
                     "FILE \"disc.bin\" BINARY\n"
                     "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n"
                     "  TRACK 02 AUDIO\n    FLAGS PRE\n    INDEX 01 00:01:25\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("status cd position track 1"), "00:02:10");
  ASSERT_EQ(send("play cd from 00:02:00 to 00:03:25 wait"), "");
  EXPECT_EQ(captured(), cd(0, 100));
  ASSERT_EQ(send("play cd from 00:03:25 to 00:03:30 wait"), "");
  EXPECT_NE(captured(), cd(100, 105));
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[cdaudio]\ndeemphasis = off\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd from 00:03:25 to 00:03:30 wait"), "");
  EXPECT_EQ(captured(), cd(100, 105));
}

TEST_F(DriveStandIn, PlaysOnFromASeekAtTheMasterVolume) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 30\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("play cd from 00:02:00 to 00:02:10 wait"), "");
  ASSERT_EQ(send("seek cd to 00:03:70"), "");
  ASSERT_EQ(send("play cd to 00:04:10 wait"), "");
  std::vector<int16_t> want = cd(145, 160);
  for (int16_t& s : want) s = static_cast<int16_t>(s * 30 / 100);
  EXPECT_EQ(captured(), want);
  EXPECT_EQ(send("status cd position"), "00:04:10");
}

// The device's volume on top of the master volume, exactly as an image plays.
TEST_F(DriveStandIn, PlaysAtTheDevicesVolumeAsAnImageDoes) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 90\n");
  ASSERT_EQ(open(), "1");
  ASSERT_EQ(send("set cd audio volume 40 left"), "");
  ASSERT_EQ(send("set cd audio right off"), "");
  EXPECT_EQ(send("status cd volume"), "40:100");
  ASSERT_EQ(send("play cd from 00:03:20 to 00:03:30 wait"), "");
  std::vector<int16_t> want = cd(95, 105);
  Volume volume;
  volume.master = 90;
  volume.leftLevel = 40;
  volume.right = false;
  applyVolume(volume, kChannels, want);
  EXPECT_EQ(captured(), want);
}

TEST_F(DriveStandIn, AReadThatFailsEndsThePlayNamingTheSector) {
  ASSERT_EQ(open(), "1");
  // The disc is cut short under the drive after its table was read.
  std::filesystem::resize_file(bin_, 120 * 2352);
  EXPECT_EQ(send("play cd from 00:02:00 to 00:04:00 wait"), fails(Err::FileReadFailed));
  // Paranoia reads in blocks and checks each against the next: the block
  // that runs into the cut is given up from its start.
  EXPECT_EQ(sound_.errorText(toCode(Err::FileReadFailed)),
            "cannot read sector 110 of the CD: Unknown, unrecoverable error reading data (" + cue_ +
                ").");
  EXPECT_EQ(send("status cd mode"), "stopped");
  // What was played is the disc up to there.
  const std::vector<int16_t> heard = captured();
  const std::vector<int16_t> before = cd(0, 110);
  ASSERT_LE(heard.size(), before.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), before.begin()));
  // The sectors that are still there play again.
  ASSERT_EQ(send("play cd from 00:02:10 to 00:02:20 wait"), "");
  EXPECT_EQ(captured(), cd(10, 20));
}

// Hand-worked: tracks at 2 s, 3 s (250 frames), 4 s, 5 s: 2+3+4+5 = 14; the
// lead-out at 6 s, 4 s after the first track; four tracks.
TEST_F(DriveStandIn, TellsTheDiscsIdentityAndCatalogueNumber) {
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("info cd identity"), "0e000404");
  EXPECT_EQ(send("info cd upc"), "0123456789012");
}

// The same table as libdiscid is given it: 150, 250, 350 (the data track in
// the middle stays) and 400, the lead-out at 450.
TEST_F(DriveStandIn, TellsTheDiscsMusicbrainzId) {
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("info cd musicbrainz"), "KhP2EVzg2ALvllHvZIGynXWxt30-");
}

// CD-Text as libcdio reads it from the image it opens as a drive, the block
// of the first language: a cue sheet's TITLE and PERFORMER, which libcdio
// takes as ISO 8859-1, and a .toc's CD_TEXT blocks (libcdio reads those one
// item a line and undoes no escapes, so these are plain).
TEST_F(DriveStandIn, TellsTheDiscsCdText) {
  struct Case {
    std::string image, text;
    std::vector<std::pair<std::string, std::string>> answers;
  };
  const Case cases[] = {
      {"disc.cue",
       "TITLE \"Caf\xe9\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    PERFORMER \"Two\"\n    INDEX 01 00:01:25\n",
       {{"title", "Caf\xc3\xa9"},
        {"performer track 2", "Two"},
        {"title track 2", ""},
        {"songwriter", ""},
        {"title track 3", fails(Err::OutOfRange)}}},
      {"disc.toc",
       "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"Album\"\n"
       "    PERFORMER \"Band\"\n  }\n}\nTRACK AUDIO\nCD_TEXT {\n  LANGUAGE 0 {\n"
       "    TITLE \"One\"\n  }\n}\nFILE \"disc.bin\" 0 00:01:25\nTRACK AUDIO\n"
       "FILE \"disc.bin\" 00:01:25 00:01:25\n",
       {{"title", "Album"},
        {"performer", "Band"},
        {"title track 1", "One"},
        {"title track 2", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    cue_ = (sound_.dir() / c.image).string();
    // libcdio finds a .toc's files from the current folder.
    std::string text = c.text;
    for (size_t at = 0; (at = text.find("disc.bin", at)) != std::string::npos;
         at += bin_.string().size()) {
      text.replace(at, 8, bin_.string());
    }
    support::writeFile(cue_, text);
    ASSERT_EQ(open(), "1");
    for (const auto& [item, answer] : c.answers) {
      EXPECT_EQ(send("info cd " + item), answer) << item;
    }
    ASSERT_EQ(send("close cd"), "");
  }
}

TEST_F(DriveStandIn, ADiscOfDataOnlySaysSoNamingTheDrive) {
  support::writeFile(cue_,
                     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(send("play cd"), fails(Err::DataTrack));
  EXPECT_EQ(sound_.errorText(toCode(Err::DataTrack)),
            "the disc in the CD drive holds data only, no audio (" + cue_ + ").");
}

// A disc of 79 minutes in the drive, its image a hole: a close ends the
// drive's play and every wait on it, as an image's.
TEST(DriveStandInThreads, ACloseUnderAWaitedOrWatchedPlayOnARealOutputEndsIt) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  const std::string cue = (sound.dir() / "disc.cue").string();
  support::writeFile(sound.dir() / "disc.bin", "");
  std::filesystem::resize_file(sound.dir() / "disc.bin", uint64_t{79} * 60 * 75 * 2352);
  support::writeFile(cue, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sound.addTypes(kStandIn);
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n");
  test::expectThreadsEndingAPlayOnARealOutput(sound, "open " + cue + " type cdaudio alias cd",
                                              "cd");
}

TEST(DriveProblems, EachHasItsOwnTextNamingTheDrive) {
  EXPECT_EQ(driveProblemText(DriveProblem::NoDisc, "/dev/sr0"),
            "no disc in the CD drive (/dev/sr0); for an image: MMPM2_CDAUDIO=album.cue, or "
            "[cdaudio] device.");
  EXPECT_EQ(driveProblemText(DriveProblem::DataOnly, "/dev/sr1"),
            "the disc in the CD drive holds data only, no audio (/dev/sr1).");
  EXPECT_EQ(driveProblemText(DriveProblem::Busy, "/dev/sr0"),
            "the CD drive is in use by another program (/dev/sr0).");
  EXPECT_EQ(driveProblemText(DriveProblem::NoPermission, "/dev/sr0", "cdrom"),
            "no permission to use the CD drive; its users are in the group cdrom (/dev/sr0).");
  EXPECT_EQ(driveProblemText(DriveProblem::NoPermission, "/dev/sr0"),
            "no permission to use the CD drive (/dev/sr0).");
  const std::pair<int, DriveProblem> errors[] = {{EACCES, DriveProblem::NoPermission},
                                                 {EPERM, DriveProblem::NoPermission},
                                                 {EBUSY, DriveProblem::Busy},
                                                 {ENOMEDIUM, DriveProblem::NoDisc}};
  for (const auto& [error, problem] : errors) {
    DriveProblem found{};
    EXPECT_TRUE(driveProblemOf(error, found)) << error;
    EXPECT_EQ(found, problem) << error;
  }
  DriveProblem found{};
  EXPECT_FALSE(driveProblemOf(ENOENT, found));
}

}  // namespace
}  // namespace mdm
