// The waveaudio device end to end through the manager: what it plays is
// captured by ALSA's file PCM and compared sample for sample; timing runs on
// the silent output against a fake clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "audio/volume.h"
#include "fake_clock.h"
#include "files/file_system.h"
#include "process.hpp"
#include "recording.h"
#include "sound_fixture.h"

namespace mdm {
namespace {

using test::FakeClock;
using test::kChannels;
using test::kRate;

// Times in milliseconds and positions in frames meet here: the test file is 44100 frames long, so
// its length reads 1000 ms and 100 ms is frame 4410.
constexpr uint64_t kFrames = kRate;  // one second

// Cuts out the frames from `from` up to but not including `to`. Samples are interleaved, so frame
// numbers are multiplied by kChannels: frames 1 to 100 give 99 frames, 198 samples. Nothing checks
// the bounds, so `to` must not pass the end of `samples`.
std::vector<int16_t> slice(const std::vector<int16_t>& samples, uint64_t from, uint64_t to) {
  return {samples.begin() + static_cast<ptrdiff_t>(from * kChannels),
          samples.begin() + static_cast<ptrdiff_t>(to * kChannels)};
}

using test::fails;

// Each within 1 of the other: two decodes of one MP3 that round differently.
void expectNearlyEqual(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  // An ASSERT in a helper returns from the helper alone and the calling test runs on. The sizes
  // must match first, or the loop would index past the end of the shorter vector.
  ASSERT_EQ(got.size(), want.size());
  // The int16_t operands are promoted to int before the subtraction, so even -32768 against 32767
  // gives a true difference.
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(got[i] - want[i]), 1) << "sample " << i;
}

// Builds the four bytes lowest first, as RIFF wants them; each cast keeps the low 8 bits. 16000 is
// 0x3E80 and becomes 80 3E 00 00. The initializer list keeps zero bytes, which a C string would
// end at.
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// MPEG audio in a WAVE file (format 0x55), a chunk after its data.
std::string mp3InWave(const std::string& mp3) {
  // The literals hold zero bytes, so each is given its length. In order: format tag, 2 channels,
  // rate, 16000 bytes a second (the 128 kbit/s makeMp3 encodes at), block alignment 1, 0 bits a
  // sample, and 12 bytes of extra data, which are filler. That makes 30 bytes, and the chunk size
  // is taken from the string.
  const std::string fmt = std::string("\x55\0\x02\0", 4) + le32(kRate) + le32(16000) +
                          std::string("\x01\0\0\0\x0c\0", 6) + std::string(12, '\x01');
  // The fact chunk states the full kFrames even when a cut MP3 is wrapped, so the header then
  // promises more sound than the data holds. The trailing LIST chunk is filled with 0xFF, the byte
  // an MPEG frame header starts with, so a reader that runs on past the data chunk meets something
  // that resembles audio.
  const std::string body = "WAVEfmt " + le32(static_cast<uint32_t>(fmt.size())) + fmt + "fact" +
                           le32(4) + le32(kFrames) + "data" +
                           le32(static_cast<uint32_t>(mp3.size())) + mp3 + "LIST" + le32(64) +
                           std::string(64, '\xFF');
  // The RIFF size counts what follows the 8-byte header, so it includes the "WAVE" at the front of
  // the body.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// An ID3v2.4 tag with one title frame and `padding` zero bytes; with a
// footer, as a tag at the start may have.
std::string id3Tag(size_t padding, bool footer = false) {
  // The frame's size field says 4: one text encoding byte (3, for UTF-8) and the three letters
  // "hum". The ten bytes of frame header are not counted in it, nor is the padding.
  const std::string frames =
      std::string("TIT2\0\0\0\x04\0\0\x03", 11) + "hum" + std::string(padding, '\0');
  // The tag's size covers frames and padding but neither the 10-byte header nor the 10-byte
  // footer, so a reader has to add those itself to find where the real file starts.
  const size_t n = frames.size();
  // ID3v2 sizes carry 7 bits in each byte, so that no byte has its top bit set. With 1000 bytes of
  // padding n is 1014, which is 7 * 128 + 118, written as 00 00 07 76. Read as a plain 32-bit
  // number it would be 1910, far past the tag's end.
  const std::string size{static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
                         static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
  // Bit 0x10 of the header flags announces the footer. It has to agree with the bytes appended
  // below, as the size field does not count them.
  const char flags = footer ? '\x10' : '\0';
  // The footer repeats the header's fields under the letters 3DI, so a footed tag is n + 20 bytes
  // long and a plain one n + 10.
  return std::string("ID3\x04\0", 5) + flags + size + frames +
         (footer ? std::string("3DI\x04\0", 5) + flags + size : "");
}

// The frames libsndfile decodes of a file before it stops.
uint64_t decodableFrames(const std::filesystem::path& path) {
  // libsndfile expects the format field to be zero when it opens a file for reading, hence the
  // zeroed struct.
  SF_INFO info{};
  // A function that returns a value cannot use ASSERT, so the failure is recorded with EXPECT and
  // the function leaves by hand with 0 frames.
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return 0;
  // Room for 4096 frames of every channel. The channel count is known only once the open has
  // succeeded.
  std::vector<int16_t> block(4096 * static_cast<size_t>(info.channels));
  uint64_t frames = 0;
  // Frames are counted as they decode and info.frames is ignored: for a file cut short the header
  // still states the full length, while the reads stop where the data does.
  for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;)
    frames += static_cast<uint64_t>(got);
  sf_close(file);
  return frames;
}

class WaveaudioTest : public ::testing::Test {
 protected:
  // The sound file and the configuration are in place before a test sends its first command. A
  // test that wants another output calls configure again before it opens the device.
  WaveaudioTest() : sound_(clock_) {
    samples_ = test::testSamples(kFrames);
    wav_ = sound_.dir() / "tone.wav";
    test::writeSound(wav_, samples_, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n");
  }

  std::string send(const std::string& command) { return sound_.send(command); }
  std::vector<int16_t> captured() { return test::readRaw(sound_.capture()); }
  std::filesystem::path makeMp3(const std::string& name, const std::string& options = "") {
    const auto mp3 = sound_.dir() / name;
    const std::string lame =
        "lame --quiet -b 128 " + options + " " + wav_.string() + " " + mp3.string();
    EXPECT_EQ(std::system(lame.c_str()), 0);
    return mp3;
  }

  // Must stay declared before sound_: members are built in declaration order and destroyed in
  // reverse, and sound_ is constructed from the clock.
  FakeClock clock_;
  test::SoundTest sound_;
  std::vector<int16_t> samples_;
  std::filesystem::path wav_;
};

// `from` and `to` are in the unit of `format`; `first` and `last` are the same range in frames,
// with `last` not included.
struct RangeCase {
  std::string format;
  std::string from, to;
  uint64_t first, last;  // frames
};

// One device stays open through all the cases, so each also shows that changing the time format
// between plays takes effect on the next one.
TEST_F(WaveaudioTest, PlaysExactlyTheRangeInEveryTimeFormat) {
  // Bytes in one frame of 16-bit stereo: 4. Frame 777 is therefore byte 3108.
  const uint32_t alignment = kChannels * 2;
  // Milliseconds times 44.1 give frames: 350 becomes 15435. An mmtime unit is 1/3000 second, so
  // 300 is 4410 and 2999 is 44085.3, cut to 44085. In bytes 6 / 4 is frame 1 and 403 / 4 is frame
  // 100. The range 12345 to 12346 is a single frame, which catches an error of one at either end.
  const std::vector<RangeCase> cases{
      {"milliseconds", "100", "350", 4410, 15435},
      {"ms", "0", "1000", 0, kFrames},
      {"samples", "1", "44099", 1, 44099},
      {"samples", "12345", "12346", 12345, 12346},
      {"bytes", std::to_string(777 * alignment), std::to_string(30001 * alignment), 777, 30001},
      {"bytes", "6", "403", 1, 100},  // a byte inside a frame names that frame
      {"mmtime", "300", "2999", 4410, 44085},
  };
  // The reply to open is the device's number; the first one opened is 1.
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + c.from + " " + c.to);
    ASSERT_EQ(send("set w time format " + c.format), "");
    ASSERT_EQ(send("play w from " + c.from + " to " + c.to + " wait"), "");
    // Equal vectors mean equal length as well, so one frame too many at the end fails as surely as
    // a wrong sample.
    EXPECT_EQ(captured(), slice(samples_, c.first, c.last));
    EXPECT_EQ(send("status w mode"), "stopped");
  }
}

// A play without "from" begins at the current position, which a seek sets and the end of a play
// moves. Each step here depends on the position the one before left.
TEST_F(WaveaudioTest, PlaysOnFromWhereSeekLeftIt) {
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("set w time format samples"), "");
  ASSERT_EQ(send("seek w to 20000"), "");
  EXPECT_EQ(send("status w position"), "20000");
  ASSERT_EQ(send("play w to 30000 wait"), "");
  EXPECT_EQ(captured(), slice(samples_, 20000, 30000));
  // The position after a range is its `to`, the first frame not played.
  EXPECT_EQ(send("status w position"), "30000");
  ASSERT_EQ(send("seek w to end"), "");
  EXPECT_EQ(send("status w position"), std::to_string(kFrames));
  // The position is at the end of the file after the seek above, so without this seek there would
  // be nothing left for the play to sound.
  ASSERT_EQ(send("seek w to start"), "");
  ASSERT_EQ(send("play w wait"), "");
  EXPECT_EQ(captured(), samples_);
}

TEST_F(WaveaudioTest, ScalesByMasterAndDeviceVolumeAndMutesChannels) {
  struct VolumeCase {
    std::string settings;
    Volume volume;
    std::string status;  // what "status w volume" answers then
  };
  const std::vector<VolumeCase> cases{
      {"", {80, 100, 100, true, true}, "100:100"},
      {"audio volume 50", {80, 50, 50, true, true}, "50:50"},
      {"audio left off", {80, 50, 50, false, true}, "50:50"},
      {"audio all on", {80, 50, 50, true, true}, "50:50"},
      {"audio volume 25 left", {80, 25, 50, true, true}, "25:50"},
      {"audio volume 75 right wait", {80, 25, 75, true, true}, "25:75"},
      {"audio right off", {80, 25, 75, true, false}, "25:75"},
      {"audio volume 0", {80, 0, 0, true, false}, "0:0"},
      {"audio volume 60 right left", {80, 60, 60, true, false}, "60:60"},
      // The forms scripts send: no "audio", the channel word on either side.
      {"audio on", {80, 60, 60, true, true}, "60:60"},
      {"volume 40", {80, 40, 40, true, true}, "40:40"},
      {"audio volume left 20", {80, 20, 40, true, true}, "20:40"},
      {"audio right volume 10", {80, 20, 10, true, true}, "20:10"},
      {"volume right 30", {80, 20, 30, true, true}, "20:30"},
      {"left volume 70", {80, 70, 30, true, true}, "70:30"},
      {"audio off", {80, 70, 30, false, false}, "70:30"},
      {"audio all on volume 60", {80, 60, 60, true, true}, "60:60"},
  };
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 80\n");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("set w time format samples"), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    if (!c.settings.empty()) {
      ASSERT_EQ(send("set w " + c.settings), "");
    }
    ASSERT_EQ(send("play w from 0 to 5000 wait"), "");
    std::vector<int16_t> expected = slice(samples_, 0, 5000);
    for (size_t i = 0; i < expected.size(); ++i) {
      const bool on = i % 2 == 0 ? c.volume.left : c.volume.right;
      const uint32_t level = i % 2 == 0 ? c.volume.leftLevel : c.volume.rightLevel;
      const int32_t scale = static_cast<int32_t>(c.volume.master * level);
      expected[i] = on ? static_cast<int16_t>(expected[i] * scale / 10000) : int16_t{0};
    }
    EXPECT_EQ(captured(), expected);
    EXPECT_EQ(send("status w volume"), c.status);
  }
  ASSERT_EQ(send("set w audio volume 30 left"), "");
  EXPECT_EQ(send("status w volume left"), "30");
  EXPECT_EQ(send("status w volume right"), "60");
  EXPECT_EQ(send("status w volume left right"), "30:60");
  EXPECT_EQ(send("set w audio volume 101"), fails(Err::OutOfRange));
  EXPECT_EQ(send("status w volume"), "30:60") << "a refused level changes nothing";
  EXPECT_EQ(send("set w left"), fails(Err::MissingParameter));
  EXPECT_EQ(send("status w left"), fails(Err::MissingParameter));
  EXPECT_EQ(send("status w mode left"), fails(Err::FlagsNotCompatible));
}

// The master volume is set to 100 as well, since a lower one would scale the samples whatever the
// device's own level is.
TEST_F(WaveaudioTest, FullVolumeIsBitExact) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 100\n");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("set w audio volume 100"), "");
  ASSERT_EQ(send("play w wait"), "");
  EXPECT_EQ(captured(), samples_);
}

// masteraudio scales every device of the process as it plays, opened
// before or after, and is what mciQuerySysValue reports; the speakers off
// silence them; back at 100 the samples pass bit for bit.
TEST_F(WaveaudioTest, MasteraudioScalesEveryDeviceAndIsTheSystemValue) {
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[sysvalues]\nmastervolume = 80\n");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("set w time format samples"), "");
  auto scaled = [&](int32_t master) {
    std::vector<int16_t> out = slice(samples_, 0, 5000);
    for (int16_t& v : out) v = static_cast<int16_t>(v * master * 100 / 10000);
    return out;
  };
  auto sysValue = [&](uint32_t index) {
    int32_t value = -1;
    EXPECT_EQ(sound_.manager().querySysValue(index, &value), 0u);
    return value;
  };
  struct Case {
    std::string command;
    int32_t heard;                         // the master volume the play is heard at
    int32_t master, speakers, headphones;  // what mciQuerySysValue says then
  };
  const std::vector<Case> cases{
      {"", 80, 80, 1, 1},
      {"masteraudio volume 50", 50, 50, 1, 1},
      {"masteraudio speakers off wait", 0, 50, 0, 1},
      {"masteraudio volume 30", 0, 30, 0, 1},
      {"masteraudio headphones off", 0, 30, 0, 0},
      {"masteraudio speakers on", 30, 30, 1, 0},
      {"masteraudio volume 101", 30, 30, 1, 0},
      {"masteraudio volume 100", 100, 100, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    if (!c.command.empty()) (void)send(c.command);
    ASSERT_EQ(send("play w from 0 to 5000 wait"), "");
    EXPECT_EQ(captured(), c.heard == 100 ? slice(samples_, 0, 5000) : scaled(c.heard));
    EXPECT_EQ(sysValue(MSV_MASTERVOLUME), c.master);
    EXPECT_EQ(sysValue(MSV_SPEAKERS), c.speakers);
    EXPECT_EQ(sysValue(MSV_HEADPHONES), c.headphones);
  }
  ASSERT_EQ(send("masteraudio volume 40"), "");
  ASSERT_EQ(send("masteraudio speakers off"), "");
  ASSERT_EQ(send("close w"), "");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias v"), "1");
  ASSERT_EQ(send("set v time format samples"), "");
  ASSERT_EQ(send("play v from 0 to 5000 wait"), "");
  EXPECT_EQ(captured(), scaled(0)) << "a device opened with the speakers off is silent";
  ASSERT_EQ(send("masteraudio speakers on"), "");
  ASSERT_EQ(send("play v from 0 to 5000 wait"), "");
  EXPECT_EQ(captured(), scaled(40));
  EXPECT_EQ(send("masteraudio query volume"), "40");
}

// The three files stay open side by side, so the device numbers run 1, 2, 3. FLAC is lossless, so
// it is held to the original samples just as WAVE is.
TEST_F(WaveaudioTest, PlaysFlacAndFloatExactlyAndMp3AsItsDecoderGivesIt) {
  const auto flac = sound_.dir() / "tone.flac";
  test::writeSound(flac, samples_, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(send("open " + flac.string() + " type waveaudio alias f"), "1");
  ASSERT_EQ(send("set f time format samples"), "");
  ASSERT_EQ(send("play f from 1000 to 40000 wait"), "");
  EXPECT_EQ(captured(), slice(samples_, 1000, 40000));

  // Floats play as floats, bit for bit.
  const auto floats = sound_.dir() / "tone-float.wav";
  // The float file is written from the same 16-bit samples, so the expected values can be computed
  // from them below.
  test::writeFloatWav(floats, samples_);
  ASSERT_EQ(send("open " + floats.string() + " type waveaudio alias x"), "2");
  ASSERT_EQ(send("status x format tag"), "float");
  ASSERT_EQ(send("set x time format samples"), "");
  ASSERT_EQ(send("play x from 0 to 44100 wait"), "");
  // Every int16_t is exact in a float, and dividing by 32768, a power of two, is exact too. That
  // is why == is a fair test: -32768 must arrive as precisely -1.0.
  std::vector<float> want(samples_.begin(), samples_.end());
  for (float& v : want) v /= 32768.0f;
  EXPECT_EQ(test::readRawFloats(sound_.capture()), want);

  // MP3 is lossy: what plays must be what the decoder makes of the file.
  // libsndfile's decode of it (through the same libmpg123) is the measure; the
  // two differ only in how each rounds the decoder's output to 16 bits.
  const auto mp3 = makeMp3("tone.mp3");
  // The reference is decoded from the same MP3 and not taken from samples_, which the encoder has
  // altered.
  const std::vector<int16_t> decoded = test::decodeSound(mp3);
  ASSERT_EQ(decoded.size(), samples_.size()) << "gapless: the encoder's padding is not sound";
  // Guards the comparison below: with both decodes close to silence, a tolerance of 1 would let
  // nearly anything pass.
  EXPECT_GT(*std::max_element(decoded.begin(), decoded.end()), 16000) << "decoded at full scale";
  ASSERT_EQ(send("open " + mp3.string() + " type waveaudio alias m"), "3");
  ASSERT_EQ(send("set m time format samples"), "");
  // The length must already leave out the encoder's padding, or the positions 10000 and 30000
  // would not line up with the reference.
  ASSERT_EQ(send("status m length"), std::to_string(kFrames));
  ASSERT_EQ(send("play m from 10000 to 30000 wait"), "");
  expectNearlyEqual(captured(), slice(decoded, 10000, 30000));
}

// An MP3 with no encoder's header to give its length (lame -t) is counted
// frame by frame when its length or a seek first needs it: every frame (40
// of 1152 samples; the padding plays, as nothing says it is padding), and a
// play from a position lands on its sample.
TEST_F(WaveaudioTest, AnMp3WithoutItsLengthInAHeaderIsCountedExactly) {
  const auto mp3 = makeMp3("bare.mp3", "-t");
  const std::vector<int16_t> decoded = test::decodeSound(mp3);
  ASSERT_EQ(send("open " + mp3.string() + " type waveaudio alias m"), "1");
  ASSERT_EQ(send("set m time format samples"), "");
  ASSERT_EQ(send("play m from 10000 to 30000 wait"), "");
  expectNearlyEqual(captured(), slice(decoded, 10000, 30000));
  EXPECT_EQ(send("status m length"), "46080");
  ASSERT_EQ(send("seek m to 20000"), "");
  ASSERT_EQ(send("play m wait"), "");
  expectNearlyEqual(captured(), slice(decoded, 20000, 46080));
}

// Taggers put ID3v2 tags ahead of any file. What follows the tags decides
// the decoder: such a WAVE, AIFF or FLAC file plays as it would untagged, and
// again after a play to its end; a tagged MP3 is still MP3.
TEST_F(WaveaudioTest, PlaysFilesWithID3TagsAheadOfThem) {
  struct Case {
    std::string name;
    int format;
    std::string tags;
  };
  // The tags cover a size that fits one byte (114), one that needs two (1014), a footer the size
  // does not count, and two tags in a row, where skipping just the first would leave the reader at
  // another tag.
  const std::vector<Case> cases{
      {"tagged.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, id3Tag(100)},
      {"tagged.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, id3Tag(0, true)},
      {"tagged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, id3Tag(1000)},
      {"twice.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, id3Tag(3, true) + id3Tag(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = sound_.dir() / c.name;
    test::writeSound(path, samples_, c.format);
    // The argument is read in full before writeFile opens the same path for writing, so the file
    // can be replaced by its own tagged form.
    support::writeFile(path, c.tags + support::readFile(path));
    ASSERT_EQ(send("open " + path.string() + " type waveaudio alias t"), "1");
    // The length is in milliseconds, the format a device starts with; the tag's bytes must not be
    // counted as sound.
    EXPECT_EQ(send("status t length"), "1000");
    EXPECT_EQ(send("status t bitspersample"), "16");
    // The first play runs to the end, so the second has to go back to the sound's own start, which
    // lies behind the tag and not at byte 0 of the file.
    EXPECT_EQ(send("play t wait"), "");
    EXPECT_EQ(send("play t from 0 to 500 wait"), "");
    // 500 ms is half of the one-second file: 22050 frames.
    EXPECT_EQ(captured(), slice(samples_, 0, kFrames / 2));
    // Frees the alias and the number, so the next case's open answers "1" again.
    send("close t");
  }
  const auto mp3 = makeMp3("plain.mp3");
  const auto tagged = sound_.dir() / "tagged.mp3";
  support::writeFile(tagged, id3Tag(50) + support::readFile(mp3));
  ASSERT_EQ(send("open " + tagged.string() + " type waveaudio alias m"), "1");
  ASSERT_EQ(send("play m wait"), "");
  // The reference is the decode of the untagged file: the tag must add no frames and shift
  // nothing.
  expectNearlyEqual(captured(), test::decodeSound(mp3));
}

// A NaN sample has no value: it plays as silence. Past full scale is
// clipped.
TEST_F(WaveaudioTest, FloatSamplesOutOfRangePlayClipped) {
  // Four stereo frames, left and right in turn. They hold NaN of both signs, both infinities, and
  // finite values just past and far past full scale; 0.5 is there to show that a valid sample in
  // the same frame is left as it is.
  const std::vector<float> floats{std::nanf(""), 0.5f,      -std::nanf(""), 2.0f,
                                  -2.0f,         HUGE_VALF, -HUGE_VALF,     1e30f};
  // Holds no NaN, which matters because NaN equals nothing, not even itself, and the comparison of
  // the vectors would then fail.
  const std::vector<float> want{0, 0.5f, 0, 1, -1, 1, -1, 1};
  const auto path = sound_.dir() / "odd-floats.wav";
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // The count is in frames: 4 of 2 channels are the 8 values above.
  ASSERT_EQ(sf_writef_float(file, floats.data(), 4), 4);
  sf_close(file);
  ASSERT_EQ(send("open " + path.string() + " type waveaudio alias f"), "1");
  ASSERT_EQ(send("play f wait"), "");
  EXPECT_EQ(test::readRawFloats(sound_.capture()), want);
}

// libmpg123 complains about damaged MP3 on standard error unless told not to,
// and the programs' standard error is theirs alone. What a cut or damaged
// file holds plays, MPEG audio in a WAVE file as the same audio alone does
// (nothing of the chunks around it), and nothing is printed. A cut file is
// shorter than its encoder's header says, so it is counted; damage behind an
// intact header is found where the play meets it, as in a cut WAVE file.
TEST_F(WaveaudioTest, ACutDamagedOrWrappedMp3PlaysWhatItHoldsAndPrintsNothing) {
  const auto plain = makeMp3("whole.mp3");
  const std::string whole = support::readFile(plain);
  const std::vector<int16_t> decoded = test::decodeSound(plain);
  std::string damaged = whole;
  damaged.replace(damaged.size() / 3, 3000, std::string(3000, '\xAB'));
  enum class Held { Whole, Counted, EndsEarly };
  struct File {
    std::string name, bytes;
    Held held;
  };
  const std::string cut = whole.substr(0, whole.size() * 3 / 5);
  const std::vector<File> files{{"cut.mp3", cut, Held::Counted},
                                {"damaged.mp3", damaged, Held::EndsEarly},
                                {"in-wave.wav", mp3InWave(whole), Held::Whole},
                                {"cut-in-wave.wav", mp3InWave(cut), Held::Counted}};
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const auto path = sound_.dir() / file.name;
    support::writeFile(path, file.bytes);
    ::testing::internal::CaptureStderr();
    const std::string opened = send("open " + path.string() + " type waveaudio alias m");
    const std::string set = send("set m time format samples");
    const std::string length = send("status m length");
    const std::string played = send("play m wait");
    send("close m");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(opened, "1");
    const uint64_t frames = std::stoull(length);
    switch (file.held) {
      case Held::Whole:
        EXPECT_EQ(played, "");
        EXPECT_EQ(frames, kFrames);
        expectNearlyEqual(captured(), decoded);
        break;
      case Held::Counted:
        EXPECT_EQ(played, "");
        EXPECT_GT(frames, kFrames / 4);
        EXPECT_LT(frames, kFrames);
        EXPECT_EQ(captured().size(), frames * kChannels);
        break;
      case Held::EndsEarly:
        EXPECT_EQ(played, fails(Err::FileReadFailed));
        EXPECT_EQ(frames, kFrames);
        EXPECT_GT(captured().size(), kFrames / 4 * kChannels);
        EXPECT_LT(captured().size(), kFrames * kChannels);
        break;
    }
  }
}

// A damaged header that counts fewer frames than the file holds (one frame
// of a second, say) must not end the sound at its count: the file plays
// whole, its length and samples as ffmpeg decodes the same file.
TEST_F(WaveaudioTest, AnMp3WhoseHeaderCountsTooFewFramesPlaysWhole) {
  const std::string good = support::readFile(makeMp3("good.mp3"));
  const size_t tag = good.find("Info");
  ASSERT_NE(tag, std::string::npos);
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  struct Case {
    std::string name;
    std::optional<uint32_t> frames, bytes;
    bool lame = true;
  };
  const std::vector<Case> cases{
      {"one-frame.mp3", 1, 417},
      {"one-frame-whole-bytes.mp3", 1, {}},
      {"few-bytes.mp3", {}, 5000},
      {"one-frame-no-lame.mp3", 1, 417, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    if (c.frames) bytes.replace(tag + 8, 4, be32(*c.frames));
    if (c.bytes) bytes.replace(tag + 12, 4, be32(*c.bytes));
    if (!c.lame) bytes.replace(bytes.find("LAME"), 4, "XXXX");
    const auto path = sound_.dir() / c.name;
    support::writeFile(path, bytes);
    const auto raw = sound_.dir() / (c.name + ".raw");
    ASSERT_EQ(support::ffmpeg(sound_.dir(), {"-i", path.string(), "-f", "s16le", "-acodec",
                                             "pcm_s16le", raw.string()})
                  .status,
              0);
    const std::vector<int16_t> decoded = test::readRaw(raw);
    ASSERT_GT(decoded.size(), kFrames * kChannels) << "ffmpeg plays it all";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(send("open " + path.string() + " type waveaudio alias m"), "1");
    EXPECT_EQ(send("set m time format samples"), "");
    EXPECT_EQ(send("status m length"), std::to_string(decoded.size() / kChannels));
    EXPECT_EQ(send("play m wait"), "");
    expectNearlyEqual(captured(), decoded);
    EXPECT_EQ(send("play m from 20000 to 30000 wait"), "");
    expectNearlyEqual(captured(), slice(decoded, 20000, 30000));
    send("close m");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// The file is mono, 24-bit and 22050 Hz, unlike the other tests' 16-bit stereo, so answers that
// came from fixed defaults would show up.
TEST_F(WaveaudioTest, AnswersStatusCapabilityAndInfo) {
  const auto mono = sound_.dir() / "mono.aiff";
  test::writeSound(mono, std::vector<int16_t>(22050), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1);
  ASSERT_EQ(send("open " + mono.string() + " type waveaudio alias a"), "1");
  // The steps run in order on one device, and a time format holds until the next one that is
  // accepted. The file lasts a second: 22050 frames of 3 bytes are 66150 bytes, or 3000 mmtime
  // units. In samples, 22051 is one past the end and is refused by both play and seek.
  const std::vector<std::pair<std::string, std::string>> steps{
      {"status a mode", "stopped"},
      {"status a time format", "milliseconds"},
      {"status a length", "1000"},
      {"status a position", "0"},
      {"status a start position", "0"},
      {"status a number of tracks", "1"},
      {"status a current track", "1"},
      {"status a media present", "TRUE"},
      {"status a ready", "TRUE"},
      {"status a format tag", "pcm"},
      {"status a channels", "1"},
      {"status a samplespersec", "22050"},
      {"status a bytespersec", "66150"},
      {"status a alignment", "3"},
      {"status a bitspersample", "24"},
      {"set a time format bytes", ""},
      {"status a length", "66150"},
      {"set a time format mmtime", ""},
      {"status a length", "3000"},
      {"capability a can play", "TRUE"},
      {"capability a can record", "TRUE"},
      {"capability a can save", "TRUE"},
      {"capability a uses files", "TRUE"},
      {"capability a compound device", "TRUE"},
      {"capability a has audio", "TRUE"},
      {"capability a has video", "FALSE"},
      {"capability a can eject", "FALSE"},
      {"capability a device type", "waveaudio"},
      {"info a file", mono.string()},
      {"info a product", "Sound file player (libsndfile, ALSA)"},
      {"cue a output", ""},
      {"set a time format msf", fails(Err::BadConstant)},
      {"set a door open", fails(Err::UnsupportedFunction)},
      {"status a upc", fails(Err::UnrecognizedKeyword)},
      {"set a time format samples", ""},
      {"play a from 22051", fails(Err::OutOfRange)},
      {"play a from 200 to 100", fails(Err::OutOfRange)},
      {"seek a to 22051", fails(Err::OutOfRange)},
      {"play a from x", fails(Err::BadTimeFormat)},
      {"sysinfo waveaudio installname", "waveaudio01"},
  };
  // EXPECT lets the rest of the table run after a wrong reply; the command is printed to tell
  // which step it was.
  for (const auto& [command, reply] : steps) EXPECT_EQ(send(command), reply) << command;
}

TEST_F(WaveaudioTest, BadFilesGetClearErrors) {
  const auto text = sound_.dir() / "notes.wav";
  support::writeFile(text, "these are words, not sound\n");
  auto truncated = sound_.dir() / "cut.flac";
  test::writeSound(truncated, samples_, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string whole = support::readFile(truncated);
  support::writeFile(truncated, whole.substr(0, whole.size() / 2));
  const auto missing = sound_.dir() / "missing.wav";
  // 16-bit PCM WAVE at any rate and channel count, 400 bytes of silence.
  const auto wave = [&](const std::string& name, uint32_t rate, uint16_t channels) {
    const std::string le16{static_cast<char>(channels), static_cast<char>(channels >> 8)};
    const std::string align{static_cast<char>(channels * 2), static_cast<char>(channels * 2 >> 8)};
    const auto path = sound_.dir() / name;
    support::writeFile(path, "RIFF" + le32(436) + "WAVEfmt " + le32(16) + std::string("\1\0", 2) +
                                 le16 + le32(rate) + le32(rate * channels * 2) + align +
                                 std::string("\x10\0", 2) + "data" + le32(400) +
                                 std::string(400, '\0'));
    return path.string();
  };
  const std::string fast = wave("fast.wav", 10'000'000, 2);
  const std::string wide = wave("wide.wav", 44100, 100);
  struct Case {
    std::string element;
    Err error;
    std::string text;
  };
  const std::vector<Case> cases{
      {missing.string(), Err::CannotOpenFile,
       "Cannot open the audio file " + missing.string() + ": No such file or directory."},
      {text.string(), Err::UnsupportedFile, "Not a readable audio file: " + text.string() + "."},
      {sound_.dir().string(), Err::CannotOpenFile,
       "Not a regular file: " + sound_.dir().string() + "."},
      {fast, Err::UnsupportedFile,
       "Unsupported rate in the audio file " + fast + ": 10000000 Hz, not 1 to 1000000 Hz."},
      {wide, Err::UnsupportedFile,
       "Unsupported channels in the audio file " + wide + ": 100, not 1 to 64."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(send("open " + c.element + " type waveaudio alias w"), fails(c.error));
    EXPECT_EQ(sound_.errorText(toCode(c.error)), c.text);
  }
  // A type and no file opens empty, and a play says what is missing.
  EXPECT_EQ(send("open waveaudio"), "1");
  EXPECT_EQ(send("play waveaudio"), fails(Err::DeviceNotReady));
  EXPECT_EQ(sound_.errorText(toCode(Err::DeviceNotReady)),
            "No file is loaded in \"waveaudio\": load one first (load waveaudio FILE).");
  EXPECT_EQ(send("close waveaudio"), "");

  // A file cut short plays all it has and says it ended early: one cut
  // before it is opened, and one cut while it is open.
  const uint64_t held = decodableFrames(truncated);
  ASSERT_GT(held, kFrames / 4);
  ASSERT_LT(held, kFrames);
  ASSERT_EQ(send("open " + truncated.string() + " type waveaudio alias t"), "1");
  EXPECT_EQ(send("play t wait"), fails(Err::FileReadFailed));
  EXPECT_EQ(sound_.errorText(toCode(Err::FileReadFailed)),
            "The audio file ends early: " + truncated.string() + ".");
  EXPECT_EQ(captured(), slice(samples_, 0, held));
  EXPECT_EQ(send("status t mode"), "stopped");

  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "2");
  ASSERT_EQ(send("set w time format samples"), "");
  std::filesystem::resize_file(wav_, std::filesystem::file_size(wav_) - 10000 * 4);
  EXPECT_EQ(send("play w wait"), fails(Err::FileReadFailed));
  EXPECT_EQ(captured(), slice(samples_, 0, kFrames - 10000));
  EXPECT_EQ(send("status w position"), std::to_string(kFrames - 10000));
}

// A file plays at its own depth and rate, whichever reader reads it: the
// output is opened with the file's sample format, the samples pass bit for
// bit at full volume and are scaled at that depth below it. Where the output
// refuses the format, the nearest it takes is used. Samples are compared at
// full scale 1.0.
TEST_F(WaveaudioTest, PlaysEachFileAtItsOwnDepthAndRate) {
  // `bytes` and `capturedBits` are separate because a sample may be stored in more bytes than its
  // value needs: the FLAC case arrives in 4 bytes with a 24-bit value.
  struct Case {
    std::string name;
    int format;  // libsndfile's; 0 for floats
    uint32_t bits, rate;
    std::string output;  // "" for the file PCM itself
    size_t bytes;        // of a captured sample; 0 for floats
    int capturedBits;    // of its value
    std::string bitsText;
  };
  const std::string file = sound_.filePcm();
  // ALSA's linear plugin takes integers only, and hands them on as S32.
  const auto conf = sound_.dir() / "alsa.conf";
  // ALSA_CONFIG_PATH replaces ALSA's main configuration, so the file first includes the system's
  // own and then adds the PCM "integers". That one converts to 32 bits and writes to the same
  // capture file.
  support::writeFile(conf,
                     "</usr/share/alsa/alsa.conf>\npcm.integers { type linear slave { pcm "
                     "{ type file slave.pcm null file \"" +
                         sound_.capture().string() + "\" format raw } format S32_LE } }\n");
  ASSERT_EQ(setenv("ALSA_CONFIG_PATH", conf.c_str(), 1), 0);
  const std::string linear = "integers";
  // The last two cases play the same kind of float file: once into an output that takes floats,
  // and once into one that does not, where 32-bit integers must arrive.
  const std::vector<Case> cases{
      {"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 44100, "", 3, 24, "24"},
      {"deep.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 48000, "", 3, 24, "24"},
      {"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 96000, "", 4, 24, "24"},
      {"wide.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, 44100, "", 4, 32, "32"},
      {"float.wav", 0, 24, 44100, "", 0, 0, "32"},
      {"float-to-integers.wav", 0, 24, 44100, linear, 4, 32, "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = sound_.dir() / c.name;
    const std::vector<int32_t> samples = test::wideSamples(4000, c.bits);
    // Full scale is 2 to the power bits - 1: 8388608 for 24 bits.
    const double full = std::ldexp(1.0, static_cast<int>(c.bits) - 1);
    if (c.format == 0) {
      std::vector<float> floats(samples.size());
      // A float holds 24 significant bits, so a 24-bit sample divided by a power of two fits
      // without rounding. This is why the float cases use 24-bit samples and can still be compared
      // exactly.
      for (size_t i = 0; i < samples.size(); ++i) floats[i] = static_cast<float>(samples[i] / full);
      test::writeFloatWav(path, floats);
    } else {
      test::writeWideSound(path, samples, c.bits, c.format, c.rate);
    }
    // Configured anew for each case, since the output may differ from one to the next.
    sound_.configure("[audio]\noutput = " + (c.output.empty() ? file : c.output) + "\n");
    ASSERT_EQ(send("open " + path.string() + " type waveaudio alias d"), "1");
    EXPECT_EQ(send("status d bitspersample"), c.bitsText);
    EXPECT_EQ(send("status d samplespersec"), std::to_string(c.rate));
    // Full volume comes first and must be exact; at 50 the scaling rounds, so a small difference
    // is allowed.
    for (const int volume : {100, 50}) {
      SCOPED_TRACE(volume);
      ASSERT_EQ(send("set d audio volume " + std::to_string(volume)), "");
      // "from 0" is needed because the play at the first volume leaves the position at the end.
      ASSERT_EQ(send("play d from 0 wait"), "");
      std::vector<double> got;
      if (c.bytes == 0) {
        for (float v : test::readRawFloats(sound_.capture())) got.push_back(v);
      } else {
        // Brings integers of any depth to the common scale of 1.0, by the bits of the value and
        // not of its container.
        const double scale = std::ldexp(1.0, c.capturedBits - 1);
        for (int32_t v : test::readRawInts(sound_.capture(), c.bytes)) got.push_back(v / scale);
      }
      ASSERT_EQ(got.size(), samples.size());
      for (size_t i = 0; i < got.size(); ++i) {
        const double want = samples[i] / full * volume / 100;
        if (volume == 100) {
          ASSERT_EQ(got[i], want) << "sample " << i;
        } else {
          // Multiplying by 8388608 turns the difference into steps of a 24-bit sample; two of them
          // are allowed.
          ASSERT_LE(std::abs(got[i] - want) * 8388608.0, 2.0) << "sample " << i;
        }
      }
    }
    send("close d");
  }
  unsetenv("ALSA_CONFIG_PATH");
}

// An output that takes the file's channels in no sample format at all is
// refused before anything plays, naming the file and the format asked for.
TEST_F(WaveaudioTest, AFileWhoseFormatNoOutputTakesIsNamed) {
  const auto conf = sound_.dir() / "alsa.conf";
  // The multi plugin binds exactly two channels, so the PCM "two" cannot take a mono stream in any
  // format.
  support::writeFile(conf,
                     "</usr/share/alsa/alsa.conf>\npcm.two { type multi slaves.a { pcm null "
                     "channels 2 } bindings.0 { slave a channel 0 } bindings.1 { slave a "
                     "channel 1 } }\n");
  ASSERT_EQ(setenv("ALSA_CONFIG_PATH", conf.c_str(), 1), 0);
  const auto mono = sound_.dir() / "mono.wav";
  test::writeSound(mono, std::vector<int16_t>(2000), SF_FORMAT_WAV | SF_FORMAT_PCM_24, kRate, 1);
  sound_.configure("[audio]\noutput = two\n");
  // Opening succeeds: the output is not tried until cue or play needs it.
  ASSERT_EQ(send("open " + mono.string() + " type waveaudio alias m"), "1");
  // Cue and play have to refuse in the same way and with the same text, so that a cue can find the
  // trouble ahead of the play.
  for (const std::string command : {"cue m output", "play m wait"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(send(command), fails(Err::CannotOpenOutput));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenOutput)),
              "The sound of " + mono.string() +
                  " is not taken by two (S24_3, 44100 Hz, 1 channels): Invalid argument.");
  }
  EXPECT_EQ(send("status m mode"), "stopped");
  unsetenv("ALSA_CONFIG_PATH");
}

// Checks two moments of failure: an output that cannot be opened at all, and one that opens and
// then fails on the first write.
TEST_F(WaveaudioTest, AnOutputThatCannotBeOpenedIsNamedWithAlsasReason) {
  sound_.configure("[audio]\noutput = nosuchcard\n");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  EXPECT_EQ(send("cue w output"), fails(Err::CannotOpenOutput));
  // Even without "wait" the play reports the error itself, because the output is opened before the
  // command answers.
  EXPECT_EQ(send("play w"), fails(Err::CannotOpenOutput));
  EXPECT_EQ(
      sound_.errorText(toCode(Err::CannotOpenOutput)),
      "No sound device for output \"nosuchcard\"; to play anyway: MMPM2_OUTPUT=null, or [audio] "
      "output = null.");
  EXPECT_EQ(send("status w mode"), "stopped");

  // A file PCM opens whether or not its folder is there, and fails as the
  // first samples reach it: play stops and says why.
  sound_.configure("[audio]\noutput = file:'/nonexistent/out.raw',raw\n");
  // The alias w and the number 1 are free again although the first device was never closed:
  // configure starts afresh.
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  // With "wait" the reply carries an error that arises while the sound is already playing.
  EXPECT_EQ(send("play w wait"), fails(Err::OutputFailed));
  EXPECT_EQ(sound_.errorText(toCode(Err::OutputFailed)),
            "The sound output failed: file:'/nonexistent/out.raw',raw (S16, 44100 Hz, 2 channels): "
            "Input/output error.");
  EXPECT_EQ(send("status w mode"), "stopped");
}

// ALSA's file plugin empties its file as the PCM opens: an output that names
// a file the process has open (the sound being played, by any name, or
// another device's) is refused before, naming both, and the files stay whole.
TEST_F(WaveaudioTest, AnOutputThatWouldWriteOverAnOpenFileIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = sound_.dir();
  const fs::path other = dir / "other.wav";
  fs::copy_file(wav_, other);
  fs::create_symlink(wav_, dir / "link.wav");
  fs::create_hard_link(wav_, dir / "hard.wav");
  const std::string original = support::readFile(wav_);
  struct Case {
    std::string output;
    std::string target;  // as the output names it
    fs::path open;       // what the process has open
  };
  const std::vector<Case> cases{
      {"file:'" + wav_.string() + "',wav", wav_.string(), wav_},
      {"file:'" + (dir / "link.wav").string() + "'", (dir / "link.wav").string(), wav_},
      {"file:" + (dir / "hard.wav").string() + ",raw", (dir / "hard.wav").string(), wav_},
      // A PCM that passes the sound on to the file plugin.
      {"plug:\"file:'" + other.string() + "',wav\"", other.string(), other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    sound_.configure("[audio]\noutput = " + c.output + "\n");
    ASSERT_EQ(send("open \"" + other.string() + "\" alias o"), "1");
    ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "2");
    EXPECT_EQ(send("play w wait"), fails(Err::CannotOpenOutput));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenOutput)),
              "Cannot write the sound to " + c.target + ": the process has it open as " +
                  c.open.string() + ".");
    EXPECT_EQ(send("status w mode"), "stopped");
    EXPECT_EQ(send("close all"), "");
    EXPECT_TRUE(support::readFile(wav_) == original);
    EXPECT_TRUE(support::readFile(other) == original);
  }
}

// The silent output reads the file as the clock plays it: a file cut short
// ends the play where its sound does, with the error a sound card's play
// gives, and the clock has run only that far.
TEST_F(WaveaudioTest, TheSilentOutputReadsTheFileAndEndsWhereItIsCut) {
  sound_.configure("[audio]\noutput = none\n");
  const auto truncated = sound_.dir() / "cut.flac";
  test::writeSound(truncated, samples_, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string whole = support::readFile(truncated);
  support::writeFile(truncated, whole.substr(0, whole.size() / 2));
  const uint64_t held = decodableFrames(truncated);
  ASSERT_GT(held, kFrames / 4);
  ASSERT_LT(held, kFrames);
  ASSERT_EQ(send("open " + truncated.string() + " type waveaudio alias t"), "1");
  ASSERT_EQ(send("set t time format samples"), "");
  EXPECT_EQ(send("play t wait"), fails(Err::FileReadFailed));
  EXPECT_EQ(sound_.errorText(toCode(Err::FileReadFailed)),
            "The audio file ends early: " + truncated.string() + ".");
  EXPECT_EQ(send("status t mode"), "stopped");
  EXPECT_EQ(send("status t position"), std::to_string(held));
  EXPECT_LT(clock_.slept(), 1'000'000u);
  // A whole file plays on as before.
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "2");
  EXPECT_EQ(send("play w wait"), "");
}

// The clock moves only when it is told to or when a wait sleeps on it, so positions come out exact
// and the test takes no real second.
TEST_F(WaveaudioTest, TimingFollowsTheClockOnTheSilentOutput) {
  sound_.configure("[audio]\noutput = none\n");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  // slept() counts microseconds since the clock was made, so a wait is measured as a difference.
  const uint64_t before = clock_.slept();
  ASSERT_EQ(send("play w wait"), "");
  EXPECT_EQ(clock_.slept() - before, 1'000'000u) << "wait blocks for the length";
  EXPECT_EQ(send("status w position"), "1000");

  // Returns at once; from here the position follows the clock from 100 ms on.
  ASSERT_EQ(send("play w from 100 to 900"), "");
  // Only a play, resume or record waits; a query with wait answers at once.
  EXPECT_EQ(send("status w mode wait"), "playing");
  EXPECT_EQ(clock_.slept(), 1'000'000u);
  // 100 ms plus 250 ms is 350.
  clock_.advanceSeconds(0.25);
  EXPECT_EQ(send("status w position"), "350");
  ASSERT_EQ(send("pause w"), "");
  // Time that passes while paused must not count: after 5 seconds the position is still 350, and
  // resume goes on from there.
  clock_.advanceSeconds(5);
  EXPECT_EQ(send("status w mode"), "paused");
  EXPECT_EQ(send("status w position"), "350");
  ASSERT_EQ(send("resume w"), "");
  clock_.advanceSeconds(0.1);
  EXPECT_EQ(send("status w position"), "450");
  const uint64_t resumed = clock_.slept();
  // With neither "from" nor "to" it starts at 450 and drops the earlier limit of 900, so the wait
  // lasts 1000 - 450 = 550 ms.
  ASSERT_EQ(send("play w wait"), "");  // plays on to the end of the file
  EXPECT_EQ(clock_.slept() - resumed, 550'000u);
  EXPECT_EQ(send("status w mode"), "stopped");
  EXPECT_EQ(send("status w position"), "1000");
}

// Not a test of the fixture above, because that one is bound to FakeClock and this needs a
// FrozenClock. The silent output keeps sound hardware out of it.
TEST(WaveaudioWait, OtherThreadsAreAnsweredAndEndTheWait) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  const auto wav = sound.dir() / "tone.wav";
  test::writeSound(wav, test::testSamples(1000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  sound.configure("[audio]\noutput = none\n");
  test::expectOtherThreadsAnsweredAndEndingTheWait(
      sound, clock, "open " + wav.string() + " type waveaudio alias w", "w", 100);
}

TEST(WaveaudioThreads, ACloseOrLoadUnderAWaitedOrWatchedPlayOnARealOutputEndsIt) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  const auto wav = sound.dir() / "long.wav";
  test::writeLongSilence(wav, 6);
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n");
  test::expectThreadsEndingAPlayOnARealOutput(sound, "open " + wav.string() + " alias w", "w",
                                              wav.string());
}

// A capture PCM, testin, that reads `raw` from a file, in whatever format
// it is opened with; ALSA finds it through a configuration of the test's own.
void useRawInput(const test::SoundTest& sound, const std::string& raw) {
  const auto input = sound.dir() / "in.raw";
  support::writeFile(input, raw);
  const auto conf = sound.dir() / "alsa.conf";
  support::writeFile(conf,
                     "</usr/share/alsa/alsa.conf>\npcm.testin { type file slave.pcm null "
                     "file \"/dev/null\" infile \"" +
                         input.string() + "\" format raw }\n");
  ASSERT_EQ(setenv("ALSA_CONFIG_PATH", conf.c_str(), 1), 0);
}

// The same, of the test's 16-bit samples.
void useTestInput(const test::SoundTest& sound, const std::vector<int16_t>& samples) {
  std::string raw;
  for (int16_t s : samples) {
    raw += static_cast<char>(s & 0xff);
    raw += static_cast<char>((s >> 8) & 0xff);
  }
  useRawInput(sound, raw);
}

// The files a process has open in `folder` that have no name there.
int unnamedFilesIn(const std::filesystem::path& folder) {
  // Linux shows an open file that has no name as a link target ending in " (deleted)", so the
  // descriptors of this process tell what a listing of the folder cannot.
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The error code form does not throw when a descriptor's link cannot be read; such an entry is
    // passed over.
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    // The slash after the folder keeps a neighbour whose name merely begins the same from being
    // counted.
    if (!ec && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)")) ++count;
  }
  return count;
}

TEST_F(WaveaudioTest, RecordingsAndEditsAreKeptInAnUnnamedFileInTheWorkFolder) {
  useTestInput(sound_, samples_);
  const auto work = sound_.dir() / "work";
  // Has to exist when the devices open: a work folder that is not there sends the files to the
  // temporary folder, as the last part shows.
  std::filesystem::create_directory(work);
  sound_.configure("[audio]\noutput = " + sound_.filePcm() +
                   "\ninput = testin\n[sysvalues]\nworkpath = " + work.string() + "\n");
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "2");
  ASSERT_EQ(send("set r time format samples"), "");
  ASSERT_EQ(send("record r to 30000 wait"), "");
  // An empty range removes nothing, but as an edit it makes the device take its own copy of the
  // sound. That is the second unnamed file; the recording is the first.
  ASSERT_EQ(send("delete w from 0 to 0"), "");
  EXPECT_EQ(unnamedFilesIn(work), 2);
  // The files are open in the folder and yet not listed, so nothing would be left behind if the
  // process died.
  EXPECT_TRUE(std::filesystem::is_empty(work));
  ASSERT_EQ(send("play r from 0 wait"), "");
  EXPECT_EQ(captured(), slice(samples_, 0, 30000));
  ASSERT_EQ(send("close all"), "");
  // Closing the last descriptor frees a file without a name, so no separate removal is needed.
  EXPECT_EQ(unnamedFilesIn(work), 0);

  // A disk that fills: the recording ends with the reason, and keeps what it has.
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  ASSERT_EQ(send("set r time format samples"), "");
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, the
  // write fails with "File too large" and the code under test gets to handle it.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
  // privileges.
  rlimit small{40960, old.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The reply is checked after limit and handler are restored, so a failed check cannot leave the
  // rest of the run with the small limit.
  const std::string reply = send("record r to 30000 wait");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(reply, fails(Err::SystemFailure));
  EXPECT_EQ(sound_.errorText(toCode(Err::SystemFailure)),
            "The recording cannot be kept in " + work.string() + ": File too large.");
  // 40960 bytes at 4 bytes a frame are 10240 frames: all that fitted was kept.
  EXPECT_EQ(send("status r length"), "10240");
  ASSERT_EQ(send("close r"), "");

  // A work folder that is not there: the temporary folder.
  const auto temporary = sound_.dir() / "tmp";
  std::filesystem::create_directory(temporary);
  // Points the temporary folder at one of the test's own, where the unnamed file can be counted.
  ASSERT_EQ(setenv("TMPDIR", temporary.c_str(), 1), 0);
  sound_.configure("[sysvalues]\nworkpath = " + (work / "gone").string() + "\n");
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  EXPECT_EQ(unnamedFilesIn(temporary), 1);
  ASSERT_EQ(send("close r"), "");
  unsetenv("TMPDIR");
  unsetenv("ALSA_CONFIG_PATH");
}

// status level: the loudest sample of the last block read, in percent of
// full scale, for a level meter; 0 before anything is recorded.
TEST_F(WaveaudioTest, LevelIsTheLastBlocksPeakInPercent) {
  // Quiet, then a block whose loudest sample is half of full scale below zero.
  std::vector<int16_t> input(4096 * 2, 1000);
  for (size_t i = 2048 * 2; i < input.size(); ++i) input[i] = i % 7 == 0 ? -16384 : 3000;
  useTestInput(sound_, input);
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\ninput = testin\n");
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  EXPECT_EQ(send("status r level"), "0");
  ASSERT_EQ(send("set r time format samples"), "");
  ASSERT_EQ(send("record r to 1024 wait"), "");
  EXPECT_EQ(send("status r level"), "3");  // 1000 of 32767
  ASSERT_EQ(send("record r to 4096 wait"), "");
  EXPECT_EQ(send("status r level"), "50");
}

// Follows one recording through play, edit, save and overwrite, with `expected` changed alongside
// to mirror each edit.
TEST_F(WaveaudioTest, RecordsFromTheInputAndSavesWav) {
  useTestInput(sound_, samples_);
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\ninput = testin\n");

  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  ASSERT_EQ(send("open new type waveaudio alias spare"), "2") << "each new is a device of its own";
  ASSERT_EQ(send("close spare"), "");
  ASSERT_EQ(send("set r time format samples"), "");
  EXPECT_EQ(send("status r length"), "0");
  // "to 30000" ends the recording after that many frames, although the input holds more.
  ASSERT_EQ(send("record r to 30000 wait"), "");
  EXPECT_EQ(send("status r length"), "30000");
  EXPECT_EQ(send("status r position"), "30000") << "where the recording stopped";
  EXPECT_EQ(send("status r mode"), "stopped");
  // "from 0" is needed, since the position is at the end of the recording.
  ASSERT_EQ(send("play r from 0 wait"), "");
  EXPECT_EQ(captured(), slice(samples_, 0, 30000));

  // Edits: cut a piece out, then overwrite the start with fresh input.
  ASSERT_EQ(send("delete r from 1000 to 21000"), "");
  // 20000 of 30000 frames are cut, and what followed them moves up to frame 1000.
  EXPECT_EQ(send("status r length"), "10000");
  std::vector<int16_t> expected = slice(samples_, 0, 1000);
  const std::vector<int16_t> tail = slice(samples_, 21000, 30000);
  expected.insert(expected.end(), tail.begin(), tail.end());
  const auto saved = sound_.dir() / "saved.wav";
  ASSERT_EQ(send("save r " + saved.string()), "");
  EXPECT_EQ(test::decodeSound(saved), expected);

  // Overwrite replaces frames and does not insert them, so the length stays 10000. The input is
  // read from its beginning again, so the new frames are the first 500 of samples_.
  ASSERT_EQ(send("record r from 0 to 500 overwrite wait"), "");
  EXPECT_EQ(send("status r length"), "10000");
  // The file name may be quoted as well, and a save over an earlier one replaces it.
  ASSERT_EQ(send("save r \"" + saved.string() + "\""), "");
  const std::vector<int16_t> head = slice(samples_, 0, 500);
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(test::decodeSound(saved), expected);

  // Saving where there is no folder fails, and loses nothing.
  const std::string nowhere = (sound_.dir() / "no" / "such.wav").string();
  EXPECT_EQ(send("save r " + nowhere), fails(Err::CannotSave));
  // rfind with position 0 matches at the start alone: the text must begin this way, and the reason
  // after it is left open.
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)).rfind("Cannot save to " + nowhere, 0), 0u);
  EXPECT_EQ(test::decodeSound(saved), expected);
  EXPECT_EQ(send("save r"), fails(Err::MissingParameter));

  // An input that cannot be opened.
  sound_.configure("[audio]\ninput = nosuchcard\n");
  // The open succeeds, as the input is not touched until record needs it.
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  EXPECT_EQ(send("record r"), fails(Err::CannotOpenInput));
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenInput)),
            "ALSA cannot open the sound input nosuchcard: No such file or directory.");
  unsetenv("ALSA_CONFIG_PATH");
}

// Samples of `bits` bits at their own scale that reach both ends of the
// range, and their bytes as the input gives them (S8, S16_LE, S24_3LE, S32_LE).
std::vector<int32_t> deepSamples(size_t count, uint32_t bits) {
  const int64_t top = (int64_t{1} << (bits - 1)) - 1;
  std::vector<int32_t> samples(count);
  uint64_t x = 12345;
  for (size_t i = 0; i < count; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    samples[i] = static_cast<int32_t>(static_cast<int64_t>(x >> 32) % (2 * top + 2) - top - 1);
  }
  samples[0] = static_cast<int32_t>(-top - 1);
  samples[1] = static_cast<int32_t>(top);
  return samples;
}

std::string inputBytes(const std::vector<int32_t>& samples, uint32_t bits) {
  std::string raw;
  for (int32_t s : samples) {
    for (uint32_t b = 0; b < bits / 8; ++b)
      raw += static_cast<char>(static_cast<uint32_t>(s) >> (8 * b));
  }
  return raw;
}

// A new recording takes the rate, channels and depth set before it records:
// it records them from the input and saves them, bit for bit where the
// format is lossless, as libsndfile reads the file back.
TEST_F(WaveaudioTest, RecordsAndSavesAtTheFormatSetBeforeItRecords) {
  struct Case {
    uint32_t rate, channels, bits;
    std::string name;
    int format;  // what libsndfile reads of the saved file
    std::string open = "open new type waveaudio alias r";
  };
  const std::vector<Case> cases{
      {22050, 1, 8, "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {8000, 1, 8, "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
      {11025, 2, 8, "a8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8},
      {16000, 1, 16, "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "open waveaudio alias r"},
      {48000, 2, 24, "a24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {96000, 2, 24, "a24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "open waveaudio alias r"},
      {32000, 6, 32, "a32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
      {48000, 2, 32, "a32.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
      {24000, 1, 24, "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
  };
  constexpr size_t kFramesRecorded = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.bits));
    const std::vector<int32_t> input = deepSamples(kFramesRecorded * c.channels, c.bits);
    useRawInput(sound_, inputBytes(input, c.bits));
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\ninput = testin\n");
    ASSERT_EQ(send(c.open), "1");
    // An empty device keeps the set for the recording load starts.
    ASSERT_EQ(send("set r samplespersec " + std::to_string(c.rate) + " channels " +
                   std::to_string(c.channels) + " wait"),
              "");
    ASSERT_EQ(send("set r bitspersample " + std::to_string(c.bits)), "");
    if (c.open.find("new") == std::string::npos) {
      ASSERT_EQ(send("load r new"), "");
    }
    const uint32_t align = c.channels * c.bits / 8;
    EXPECT_EQ(send("status r samplespersec"), std::to_string(c.rate));
    EXPECT_EQ(send("status r channels"), std::to_string(c.channels));
    EXPECT_EQ(send("status r bitspersample"), std::to_string(c.bits));
    EXPECT_EQ(send("status r alignment"), std::to_string(align));
    EXPECT_EQ(send("status r bytespersec"), std::to_string(c.rate * align));
    ASSERT_EQ(send("set r time format samples"), "");
    ASSERT_EQ(send("record r to " + std::to_string(kFramesRecorded) + " wait"), "");
    EXPECT_EQ(send("status r length"), std::to_string(kFramesRecorded));
    const auto target = sound_.dir() / c.name;
    ASSERT_EQ(send("save r " + target.string()), "");
    ASSERT_EQ(send("close r"), "");

    SF_INFO info{};
    SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<int32_t> back(kFramesRecorded * c.channels + c.channels);
    back.resize(static_cast<size_t>(
                    sf_readf_int(file, back.data(), static_cast<sf_count_t>(kFramesRecorded + 1))) *
                c.channels);
    sf_close(file);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.samplerate, static_cast<int>(c.rate));
    EXPECT_EQ(info.channels, static_cast<int>(c.channels));
    if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
      EXPECT_EQ(back.size(), input.size());
      continue;
    }
    // libsndfile gives every depth at the top of 32 bits.
    std::vector<int32_t> want(input.size());
    std::transform(input.begin(), input.end(), want.begin(), [&](int32_t v) {
      return static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - c.bits));
    });
    EXPECT_TRUE(back == want);
  }
  unsetenv("ALSA_CONFIG_PATH");
}

// The format is set before a recording holds sound, on a new one only, to
// what the input and the saves take; a refusal leaves the format as it was,
// and an empty device refuses at once what it would not take once loaded.
TEST_F(WaveaudioTest, TheFormatIsRefusedOnceTheRecordingHoldsSoundOrForAFile) {
  useTestInput(sound_, samples_);
  sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\ninput = testin\n");
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "2");
  ASSERT_EQ(send("open waveaudio alias e"), "3");
  const std::string holdsFile =
      "The format is the file's own; a new recording takes one (open new type waveaudio).";
  const std::string holdsSound =
      "The recording holds sound: its format is set before it records (delete it all first).";
  struct Case {
    std::string command;
    Err error;
    std::string text;
  };
  const std::vector<Case> cases{
      {"set r samplespersec 999", Err::OutOfRange, "samplespersec takes 1000 to 768000, not 999."},
      {"set r samplespersec 768001", Err::OutOfRange,
       "samplespersec takes 1000 to 768000, not 768001."},
      {"set r channels 0", Err::OutOfRange, "channels takes 1 to 32, not 0."},
      {"set r channels 33", Err::OutOfRange, "channels takes 1 to 32, not 33."},
      {"set r bitspersample 12", Err::OutOfRange, "bitspersample takes 8, 16, 24 or 32, not 12."},
      {"set r samplespersec 22050 bitspersample 20", Err::OutOfRange,
       "bitspersample takes 8, 16, 24 or 32, not 20."},
      {"set r channels two", Err::BadInteger,
       "channels needs a whole decimal number, not \"two\"."},
      {"set w channels 1", Err::UnsupportedFunction, holdsFile},
      // An empty device refuses now what the recording to come would not take.
      {"set e bitspersample 12", Err::OutOfRange, "bitspersample takes 8, 16, 24 or 32, not 12."},
      {"set e channels 0", Err::OutOfRange, "channels takes 1 to 32, not 0."},
      {"set w bitspersample 16", Err::UnsupportedFunction, holdsFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(send(c.command), fails(c.error));
    EXPECT_EQ(sound_.errorText(toCode(c.error)), c.text);
  }
  EXPECT_EQ(send("status r samplespersec"), "44100");
  EXPECT_EQ(send("status r bitspersample"), "16");
  EXPECT_EQ(send("status w channels"), "2");
  ASSERT_EQ(send("load e new"), "");
  EXPECT_EQ(send("status e bitspersample"), "16");
  EXPECT_EQ(send("status e channels"), "2");

  // Once it holds sound; an edited file is still the file's.
  ASSERT_EQ(send("delete w from 0 to 0"), "");
  EXPECT_EQ(send("set w samplespersec 22050"), fails(Err::UnsupportedFunction));
  EXPECT_EQ(sound_.errorText(toCode(Err::UnsupportedFunction)), holdsFile);
  ASSERT_EQ(send("set r channels 1 time format samples"), "");
  ASSERT_EQ(send("record r to 100 wait"), "");
  EXPECT_EQ(send("set r channels 2"), fails(Err::UnsupportedFunction));
  EXPECT_EQ(sound_.errorText(toCode(Err::UnsupportedFunction)), holdsSound);
  EXPECT_EQ(send("status r channels"), "1");
  // Emptied, it takes a format again.
  ASSERT_EQ(send("delete r from 0"), "");
  ASSERT_EQ(send("set r channels 2"), "");
  EXPECT_EQ(send("status r channels"), "2");
  // Opus takes only its own rates, said before anything is written.
  ASSERT_EQ(send("set r samplespersec 22050"), "");
  ASSERT_EQ(send("record r to 100 wait"), "");
  const std::string opus = (sound_.dir() / "r.opus").string();
  EXPECT_EQ(send("save r " + opus), fails(Err::CannotSave));
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)),
            "Cannot save to " + opus + ": Opus takes 8, 12, 16, 24 or 48 kHz, not 22050 Hz.");
  EXPECT_FALSE(std::filesystem::exists(opus));
  unsetenv("ALSA_CONFIG_PATH");
}

// The names in a folder, but for those the test made in it beforehand.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  // A set, so that the order in which the folder lists its entries has no effect on comparisons.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A table of targets, each with a set-up, the expected refusal or success, and a check afterwards.
// For every case the folder's names are also compared before and after, so a temporary left behind
// is found wherever it happens.
TEST_F(WaveaudioTest, SaveWritesOnlyTheFileItNamesAndRefusesWhatIsNotAFile) {
  namespace fs = std::filesystem;
  const fs::path dir = sound_.dir() / "saves";
  fs::create_directory(dir);
  const std::string old = "an older file\n";
  // Fixed for the test so that a new file's mode is known: 0666 without 022 is 0644. The old mask
  // is put back at the end.
  const mode_t umask = ::umask(022);
  // The loop runs `before`, lists the folder, saves to `target`, and then runs `after`.
  struct Case {
    std::string name;
    std::function<void()> before;
    std::string target;  // what the save names
    std::string error;   // the text of a refused save, or "" for a save
    std::function<void()> after;
  };
  const std::string fifo = (dir / "fifo.wav").string();
  const std::string null = (dir / "null.wav").string();
  const std::string folder = (dir / "folder.wav").string();
  const std::string loop = (dir / "loop.wav").string();
  const std::string evil = (dir / "evil.wav").string();
  const std::string victim = (dir / "victim.txt").string();
  const std::string mine = (dir / "mine.wav").string();
  const std::string link = (dir / "link.wav").string();
  const std::string linked = (dir / "sub/linked.wav").string();
  const std::string secret = (dir / "secret.wav").string();
  const std::string fresh = (dir / "fresh.wav").string();
  const std::string owned = (dir / "owned.wav").string();
  // Giving a file to another owner takes privileges, so the owner case changes it as root alone
  // and otherwise expects the user's own ids.
  const bool root = ::geteuid() == 0;
  // 248 letters and ".wav" make 252 bytes, close to the usual limit of 255. A temporary named by
  // adding a longer suffix to this name would not fit.
  const std::string longName = (dir / (std::string(248, 'n') + ".wav")).string();
  const std::string linkedTwice = (dir / "twice.wav").string();
  const std::string secondName = (dir / "second name.wav").string();
  const std::string input = (dir / "input.txt").string();
  const std::string inputLink = (dir / "input.wav").string();
  const auto inputStays = [&] { EXPECT_EQ(support::readFile(input), old); };
  const auto isSound = [&](const std::string& file) {
    EXPECT_EQ(test::decodeSound(file), samples_) << file;
  };
  // lstat looks at the entry itself: a link put in the place of a FIFO would be noticed.
  const auto mode = [](const std::string& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode;
  };
  // The lambdas refer to the locals above, so those must outlive the table. The cases share one
  // folder and run in order, hence a name of its own for each.
  std::vector<Case> cases{
      {"a FIFO stays a FIFO", [&] { ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0); }, fifo,
       "Cannot save to " + fifo + ": a FIFO, not a regular file.",
       [&] { EXPECT_TRUE(S_ISFIFO(mode(fifo))); }},
      {"a link to a device is refused, the link stays",
       [&] { fs::create_symlink("/dev/null", null); }, null,
       "Cannot save to " + null + ": a character device, not a regular file.",
       [&] { EXPECT_TRUE(fs::is_symlink(null)); }},
      {"a folder stays a folder", [&] { fs::create_directory(folder); }, folder,
       "Cannot save to " + folder + ": a folder, not a regular file.",
       [&] { EXPECT_TRUE(fs::is_directory(folder)); }},
      {"a link that leads to itself", [&] { fs::create_symlink("loop.wav", loop); }, loop,
       "Cannot save to " + loop + ": Too many levels of symbolic links.",
       [&] { EXPECT_TRUE(fs::is_symlink(loop)); }},
      {"a planted link beside the target is not followed",
       [&] {
         support::writeFile(victim, old);
         // The name is a likely one for a temporary. A save that opened it would write through the
         // link and destroy the victim's text.
         fs::create_symlink("victim.txt", evil + ".part");
       },
       evil, "",
       [&] {
         isSound(evil);
         EXPECT_EQ(support::readFile(victim), old);
         EXPECT_TRUE(fs::is_symlink(evil + ".part"));
       }},
      {"a file of the user's beside the target stays",
       [&] { support::writeFile(mine + ".part", old); }, mine, "",
       [&] {
         isSound(mine);
         EXPECT_EQ(support::readFile(mine + ".part"), old);
       }},
      {"a link is written through and stays a link",
       [&] {
         fs::create_directory(dir / "sub");
         support::writeFile(linked, old);
         fs::create_symlink("sub/linked.wav", link);
       },
       link, "",
       [&] {
         // The sound must land in the file the link leads to. Replacing the link with a new file
         // would leave the linked file with its old text.
         EXPECT_TRUE(fs::is_symlink(link));
         isSound(linked);
       }},
      {"a file keeps its mode",
       [&] {
         support::writeFile(secret, old);
         fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
       },
       secret, "",
       [&] {
         isSound(secret);
         // The mode is 0600 although the umask would give a new file 0644, so it has to be carried
         // over from the old file.
         EXPECT_EQ(mode(secret) & 07777, 0600u);
       }},
      {"a file keeps its owner and group (where this process may give them)",
       [&] {
         support::writeFile(owned, old);
         if (root) {
           ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
         }
       },
       owned, "",
       [&] {
         isSound(owned);
         struct stat info {};
         ASSERT_EQ(::stat(owned.c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, root ? 65534u : ::geteuid());
         EXPECT_EQ(info.st_gid, root ? 65534u : ::getegid());
       }},
      {"a new file's mode follows the umask", [] {}, fresh, "",
       [&] {
         isSound(fresh);
         EXPECT_EQ(mode(fresh) & 07777, 0644u);
       }},
      {"a name of 252 bytes", [] {}, longName, "", [&] { isSound(longName); }},
      {"a file with a second hard link is written in place: both names show the sound",
       [&] {
         support::writeFile(linkedTwice, old);
         fs::create_hard_link(linkedTwice, secondName);
       },
       linkedTwice, "",
       [&] {
         isSound(linkedTwice);
         isSound(secondName);
         // Both names must still be one file. A rename over the first would split them and leave
         // the old text under the second.
         EXPECT_TRUE(fs::equivalent(linkedTwice, secondName));
       }},
      {"the file standard input reads is refused", [] {}, input,
       "Cannot save to " + input + ": it is this process's standard input.", inputStays},
      {"a hard link to it too", [&] { fs::create_hard_link(input, inputLink); }, inputLink,
       "Cannot save to " + inputLink + ": it is this process's standard input.", inputStays},
  };
  // Descriptors' links lead to the file behind them: never followed.
  for (const std::string descriptor : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    cases.push_back(
        {descriptor, [] {}, descriptor,
         "Cannot save to " + descriptor + ": it leads to an open descriptor, not a file.",
         inputStays});
  }
  // Standard input reads a file of the folder while the cases run.
  const int savedInput = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(savedInput, 0);
  support::writeFile(input, old);
  const int inputFile = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inputFile, 0);
  // From here descriptor 0 reads input.txt, which makes that file, its hard link and the
  // descriptor paths lead to standard input.
  ASSERT_EQ(::dup2(inputFile, 0), 0);
  ::close(inputFile);
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    // Listed after the set-up, so that what `before` made does not count as something the save
    // left.
    const std::set<std::string> names = namesIn(dir);
    if (c.error.empty()) {
      EXPECT_EQ(send("save w \"" + c.target + "\""), "");
    } else {
      EXPECT_EQ(send("save w \"" + c.target + "\""), fails(Err::CannotSave));
      EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)), c.error);
    }
    // Nothing else appears: no temporary is left behind.
    std::set<std::string> expected = names;
    // A new target adds its own name and no other. Inserting one that was there already changes
    // nothing, and a target outside the folder cannot add to it.
    if (c.error.empty() && fs::path(c.target).parent_path() == dir)
      expected.insert(fs::path(c.target).filename().string());
    EXPECT_EQ(namesIn(dir), expected);
    c.after();
  }
  ::dup2(savedInput, 0);
  ::close(savedInput);
  ::umask(umask);
}

TEST_F(WaveaudioTest, ASaveTheDiskCannotHoldLeavesTheOldFileAndNoTemporary) {
  const auto dir = sound_.dir() / "full";
  const std::string target = (dir / "take.wav").string();
  const std::string other = (dir / "other.wav").string();
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  // Made before the limit is lowered, so that the limit strikes the save and not the copy.
  ASSERT_EQ(send("delete w from 0 to 0"), "") << "the copy to edit is made";
  // Replaced, or written in place where it has a second name: the sound
  // goes to the temporary first either way.
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "alone");
    // Each round starts from an empty folder, or the second name from one round could be found in
    // another.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    support::writeFile(target, "an older file\n");
    if (linked) std::filesystem::create_hard_link(target, other);
    const std::set<std::string> names = namesIn(dir);
    // A file size limit stands in for a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // 16384 bytes are far less than the 176400 the sound needs, so the write stops part way.
    rlimit small{16384, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept until limit and signal handler are restored, as the checks themselves should not run
    // under them.
    const std::string reply = send("save w " + target);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(reply, fails(Err::CannotSave));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)),
              "Cannot save to " + target + ": the disk took only part of it.");
    // The old content must survive, which it can only do if the target is not touched before the
    // whole sound has been written elsewhere.
    EXPECT_EQ(support::readFile(target), "an older file\n");
    if (linked) {
      EXPECT_EQ(support::readFile(other), "an older file\n");
    }
    EXPECT_EQ(namesIn(dir), names);
  }
}

TEST_F(WaveaudioTest, TheLibrarysFilesNeverTakeAStandardStream) {
  // A file of the library's opened where 0, 1 or 2 was closed would receive
  // what the program writes to that stream.
  const std::string saved = (sound_.dir() / "saved.wav").string();
  // Copies of the three streams at 3 and above, so they can be put back.
  int streams[3];
  // The lowest free descriptor is what an open normally returns, so with 0 to 2 closed any file
  // that is not moved higher lands on one of them.
  for (int fd = 0; fd < 3; ++fd) streams[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  // The configuration, the sound file, the copy to edit and the saved file.
  const std::vector<std::string> replies{send("open " + wav_.string() + " type waveaudio alias w"),
                                         send("delete w from 0 to 0"), send("save w " + saved)};
  std::vector<bool> taken;
  // F_GETFD fails on a closed descriptor, so true means that something has been opened there.
  // Results are stored and checked later, as a failure has nowhere to be printed while the streams
  // are closed.
  for (int fd = 0; fd < 3; ++fd) taken.push_back(::fcntl(fd, F_GETFD) != -1);
  // Closed before the streams return, so the device's whole life is spent without them.
  const std::string closed = send("close w");
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(streams[fd], fd);
    ::close(streams[fd]);
  }
  EXPECT_EQ(replies, (std::vector<std::string>{"1", "", ""}));
  EXPECT_EQ(taken, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(closed, "");
  EXPECT_EQ(test::decodeSound(saved), samples_);
}

// What libsndfile reads of a saved file: its format and its samples.
struct ReadBack {
  int format = 0;
  int rate = 0;
  std::vector<int16_t> samples;
};

ReadBack readBack(const std::filesystem::path& path) {
  ReadBack r;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return r;
  r.format = info.format;
  r.rate = info.samplerate;
  r.samples.resize(static_cast<size_t>(info.frames * info.channels));
  r.samples.resize(
      static_cast<size_t>(sf_readf_short(file, r.samples.data(), info.frames) * info.channels));
  sf_close(file);
  return r;
}

double rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t v : samples) sum += static_cast<double>(v) * v;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// A save writes the format its name says, at the recording's rate: the
// lossless ones bit for bit, the lossy ones as sound of the same length and
// near the loudness (libsndfile's MP3 comes out a sixth quieter). A name it cannot write is refused
// and leaves the file there.
TEST_F(WaveaudioTest, SaveWritesTheFormatItsNameSays) {
  // Half a second of a tone at 48 kHz, which every format here takes.
  std::vector<int16_t> tone(24000 * kChannels);
  for (size_t i = 0; i < tone.size(); ++i) {
    const double t = static_cast<double>(i / kChannels) / 48000;
    tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * (i % 2 ? 440 : 660) * t));
  }
  const auto source = sound_.dir() / "tone48.wav";
  test::writeSound(source, tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000);
  struct Case {
    std::string name;
    int format;  // libsndfile's major and sub format of what was written
    bool lossless;
  };
  const std::vector<Case> cases{
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"no-extension", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"UPPER.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"a.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
      {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"a.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
      {"a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
  };
  ASSERT_EQ(send("open " + source.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("delete w from 0 to 0"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = sound_.dir() / c.name;
    ASSERT_EQ(send("save w " + target.string()), "");
    const ReadBack back = readBack(target);
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.rate, 48000);
    if (c.lossless) {
      EXPECT_EQ(back.samples, tone);
    } else {
      EXPECT_EQ(back.samples.size(), tone.size());
      EXPECT_NEAR(rms(back.samples), rms(tone), rms(tone) / 4);
    }
  }
  ASSERT_EQ(send("close w"), "");

  // Refused before anything is written: the file that was there stays.
  const std::string old = "not sound";
  const std::string m4a = (sound_.dir() / "a.m4a").string();
  const std::string opus = (sound_.dir() / "b.opus").string();
  support::writeFile(m4a, old);
  support::writeFile(opus, old);
  ASSERT_EQ(send("open " + wav_.string() + " type waveaudio alias w"), "1");
  ASSERT_EQ(send("delete w from 0 to 0"), "");
  const std::vector<std::pair<std::string, std::string>> refused{
      {m4a, "Cannot save to " + m4a +
                ": save writes .wav .aif .aiff .flac .ogg .oga .opus .mp3, not .m4a."},
      {opus, "Cannot save to " + opus + ": Opus takes 8, 12, 16, 24 or 48 kHz, not 44100 Hz."},
  };
  for (const auto& [target, text] : refused) {
    EXPECT_EQ(send("save w " + target), fails(Err::CannotSave));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)), text);
    EXPECT_EQ(support::readFile(target), old);
  }
}

// An empty recording saved: a file that opens with a length of 0, or, where
// libsndfile writes nothing of no sound, a refusal that keeps the old file.
TEST_F(WaveaudioTest, AnEmptyRecordingSavesAsAFileThatOpensOrIsRefused) {
  const std::string old = "not sound";
  const std::string refusal =
      ": the recording holds no sound, and this format cannot be written empty; .wav can.";
  const std::vector<std::pair<std::string, bool>> cases{
      {"e.wav", true}, {"e.aif", true}, {"e.ogg", true}, {"e.flac", false}, {"e.mp3", false}};
  ASSERT_EQ(send("open waveaudio alias w"), "1");
  ASSERT_EQ(send("load w new"), "");
  for (const auto& [name, saved] : cases) {
    SCOPED_TRACE(name);
    const std::string target = (sound_.dir() / name).string();
    support::writeFile(target, old);
    if (saved) {
      ASSERT_EQ(send("save w " + target), "");
      ASSERT_EQ(send("open " + target + " alias e"), "2");
      EXPECT_EQ(send("status e length"), "0");
      ASSERT_EQ(send("close e"), "");
    } else {
      EXPECT_EQ(send("save w " + target), fails(Err::CannotSave));
      EXPECT_EQ(sound_.errorText(toCode(Err::CannotSave)), "Cannot save to " + target + refusal);
      EXPECT_EQ(support::readFile(target), old);
    }
  }
}

// The file system with chosen calls failing; the rest run for real.
class FaultyFiles final : public FileSystem {
 public:
  // Paths are compared as whole strings, so a test must list them just as the save spells them. It
  // works for root too, whom the real access call would let through.
  std::set<std::string> readOnly;  // what access(W_OK) refuses, as to a user
  // The error fields hold an errno value; 0 lets the call through to the real one.
  int fallocateError = 0;
  int renameError = 0;
  int pwriteError = 0;  // after the first 4 KiB, which go in short writes

  int access(const std::string& path, int mode) override {
    // Only questions about writing are refused; whether the file exists is still answered truly.
    if ((mode & W_OK) != 0 && readOnly.contains(path)) return fail(EACCES);
    return FileSystem::access(path, mode);
  }
  int fallocate(int fd, int mode, off_t offset, off_t length) override {
    return fallocateError != 0 ? fail(fallocateError)
                               : FileSystem::fallocate(fd, mode, offset, length);
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    if (pwriteError == 0) return FileSystem::pwrite(fd, data, size, offset);
    // A write of 10000 bytes at offset 0 is shortened to 4096, and the next, at 4096, fails. The
    // caller thus has to cope with a short write first and with an error after part of the file
    // has changed.
    if (offset >= 4096) return fail(pwriteError);
    return FileSystem::pwrite(fd, data, std::min<size_t>(size, 4096 - offset), offset);
  }
  int rename(const std::string& from, const std::string& to) override {
    return renameError != 0 ? fail(renameError) : FileSystem::rename(from, to);
  }

 private:
  static int fail(int error) {
    // Fails as a system call does, with errno set and -1 returned, so the caller's own error
    // handling and message are exercised.
    errno = error;
    return -1;
  }
};

TEST_F(WaveaudioTest, SaveRefusesWhatAWriteWouldBeAndWritesInPlaceWhereItMust) {
  namespace fs = std::filesystem;
  std::string detail;
  // Works on a Recording directly and not through commands, because saveWav takes the file system
  // as an argument and the faulty one can be passed in.
  const std::unique_ptr<Recording> recording =
      Recording::create(PcmFormat{kRate, kChannels}, sound_.dir().string(), detail);
  ASSERT_TRUE(recording) << detail;
  // Done once: saving does not use the recording up, so all the cases save the same sound.
  ASSERT_TRUE(recording->put(0, samples_, false, detail)) << detail;
  const fs::path dir = sound_.dir() / "faults";
  const std::string folder = dir.string();
  const std::string target = (dir / "take.wav").string();
  const std::string other = (dir / "other name.wav").string();
  const std::string old = "an older file\n";
  // `fault` sets up the failing calls, `exists` and `linked` the target as it is before the save,
  // and `inPlace` whether a successful save must keep the same file.
  struct Case {
    std::string name;
    std::function<void(FaultyFiles&)> fault;
    bool exists;        // the target holds `old`
    bool linked;        // and has a second name
    std::string error;  // "" for a save
    bool inPlace = false;
  };
  // Two reasons force writing in place: a second name, which a rename would split off, and a
  // folder that takes no new files. Writing in place destroys the old content, so room is set
  // aside first, and a disk or file system that cannot do so leads to a refusal with the file
  // untouched.
  const std::vector<Case> cases{
      {"a file the user may not write", [&](FaultyFiles& f) { f.readOnly = {target}; }, true, false,
       "Cannot save to " + target + ": the file is read-only."},
      {"nor with a second name", [&](FaultyFiles& f) { f.readOnly = {target}; }, true, true,
       "Cannot save to " + target + ": the file is read-only."},
      {"a folder the user may not write, the file writable: in place",
       [&](FaultyFiles& f) { f.readOnly = {folder}; }, true, false, "", true},
      {"a new file in a folder the user may not write",
       [&](FaultyFiles& f) { f.readOnly = {folder}; }, false, false,
       "Cannot save in " + folder + ": the folder is not writable."},
      {"neither the folder nor the file",
       [&](FaultyFiles& f) {
         f.readOnly = {folder, target};
       },
       true, false, "Cannot save in " + folder + ": the folder is not writable."},
      {"a second name: in place", [](FaultyFiles&) {}, true, true, "", true},
      {"a disk too full for it in place", [](FaultyFiles& f) { f.fallocateError = ENOSPC; }, true,
       true, "Cannot save to " + target + ": No space left on device."},
      {"a file system that sets no room aside",
       [](FaultyFiles& f) { f.fallocateError = EOPNOTSUPP; }, true, true,
       "Cannot save to " + target +
           ": its file system cannot set room aside to write it in place."},
      {"a write in place that fails once room is set aside",
       [](FaultyFiles& f) { f.pwriteError = EIO; }, true, true,
       "Cannot save to " + target + ": the file is left part written: Input/output error."},
      {"a rename that fails", [](FaultyFiles& f) { f.renameError = EIO; }, true, false,
       "Cannot save to " + target + ": Input/output error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (c.exists) support::writeFile(target, old);
    if (c.linked) fs::create_hard_link(target, other);
    // A new one per case, so that no fault carries over to the next.
    FaultyFiles files;
    c.fault(files);
    // Stays zero where there is no target yet. That case is a refusal, so its inode is not
    // compared below.
    struct stat before {};
    ::stat(target.c_str(), &before);
    const std::set<std::string> names = namesIn(dir);
    // Emptied because a save that succeeds must leave it empty, and it would otherwise show the
    // previous case's text.
    detail.clear();
    const bool saved = recording->saveWav(target, detail, files);
    EXPECT_EQ(detail, c.error);
    EXPECT_EQ(saved, c.error.empty());
    std::set<std::string> expected = names;
    if (saved) expected.insert("take.wav");
    EXPECT_EQ(namesIn(dir), expected) << "no temporary is left";
    // A refused save changes nothing; only a write that failed halfway says otherwise.
    if (!saved && c.exists && c.error.find("part written") == std::string::npos) {
      EXPECT_EQ(support::readFile(target), old);
      if (c.linked) {
        EXPECT_EQ(support::readFile(other), old);
      }
    }
    if (saved) {
      EXPECT_EQ(test::decodeSound(target), samples_);
      if (c.linked) {
        EXPECT_EQ(test::decodeSound(other), samples_);
      }
      struct stat after {};
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      // The inode tells the two ways apart: writing in place keeps it, while a rename brings in
      // the temporary's own.
      EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    }
  }
}

// Checks the scaling by itself, on values where rounding and the ends of the range matter.
TEST(Volume, FullIsUntouchedAndZeroIsSilence) {
  std::vector<int16_t> samples{-32768, 32767, -1, 1, 12345, -12345};
  const std::vector<int16_t> original = samples;
  // A default Volume is full volume with both channels on, so nothing may change, not even -32768.
  applyVolume(Volume{}, 2, samples);
  EXPECT_EQ(samples, original);
  applyVolume(Volume{100, 0, 0, true, true}, 2, samples);
  EXPECT_EQ(samples, std::vector<int16_t>(6, 0));
  samples = original;
  // Halves round towards zero: 32767 becomes 16383, and -1 and 1 both become 0. applyVolume works
  // in place, which is why the samples are reset before each call.
  applyVolume(Volume{50, 100, 100, true, true}, 2, samples);
  EXPECT_EQ(samples, (std::vector<int16_t>{-16384, 16383, 0, 0, 6172, -6172}));
  samples = original;
  // Only the left level is halved, so the even positions change and the odd ones keep their
  // values.
  applyVolume(Volume{100, 50, 100, true, true}, 2, samples);
  EXPECT_EQ(samples, (std::vector<int16_t>{-16384, 32767, 0, 1, 6172, -12345}));
}

}  // namespace
}  // namespace mdm
