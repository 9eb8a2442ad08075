// A disc image's audio read straight from the disc model: across file
// boundaries, gaps, byte orders, decoded files and data tracks, in one read
// and in blocks that straddle every boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cd_backend.h"
#include "disc/disc_image.h"
#include "disc_image.h"
#include "fake_clock.h"
#include "process.hpp"
#include "sample_bytes.h"

namespace mdm {
namespace {

constexpr uint64_t kFrame = 588;  // stereo samples in a CD frame

// Frame i of a file holds the samples (base + i, -(base + i)).
std::vector<int16_t> pattern(int base, uint64_t frames) {
  std::vector<int16_t> s;
  for (uint64_t i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(base + static_cast<int>(i)));
    s.push_back(static_cast<int16_t>(-(base + static_cast<int>(i))));
  }
  return s;
}

std::string bytes(const std::vector<int16_t>& samples, bool bigEndian) {
  return test::sampleBytes(samples, bigEndian);
}

std::string le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

std::string wave(const std::vector<int16_t>& samples, uint32_t rate = 44100,
                 uint16_t channels = 2) {
  const std::string data = bytes(samples, false);
  const auto size = static_cast<uint32_t>(data.size());
  return "RIFF" + le(size + 36, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
         le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" +
         le(size, 4) + data;
}

void append(std::vector<int16_t>& to, const std::vector<int16_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void silence(std::vector<int16_t>& to, uint64_t frames) { to.insert(to.end(), frames * 2, 0); }

// Reads the whole disc in blocks of `block` frames.
std::vector<int16_t> readAll(SampleSource& audio, uint64_t block) {
  std::vector<int16_t> all;
  std::string detail;
  for (uint64_t at = 0; at < audio.frames(); at += block) {
    std::vector<int16_t> part(block * 2, 7);
    EXPECT_TRUE(audio.read(at, part, detail)) << detail;
    part.resize(std::min(block, audio.frames() - at) * 2);
    append(all, part);
  }
  return all;
}

class DiscAudioTest : public ::testing::Test {
 protected:
  Disc open(const std::string& name, const std::string& text) {
    support::writeFile(dir_.path() / name, text);
    Disc disc;
    std::string detail;
    EXPECT_TRUE(openDiscImage((dir_.path() / name).string(), disc, detail)) << detail;
    return disc;
  }
  support::TempDir dir_;
};

TEST_F(DiscAudioTest, ReadsAcrossFilesGapsAndByteOrders) {
  // a.bin: 2 frames little-endian; b.bin: 1 frame big-endian; c.wav: one
  // frame and 100 samples, padded with silence to a whole frame.
  const auto a = pattern(100, 2 * kFrame), b = pattern(5000, kFrame),
             c = pattern(9000, kFrame + 100);
  support::writeFile(dir_.path() / "a.bin", bytes(a, false));
  support::writeFile(dir_.path() / "b.bin", bytes(b, true));
  support::writeFile(dir_.path() / "c.wav", wave(c));
  const Disc disc = open("d.cue",
                         "FILE \"a.bin\" BINARY\n"
                         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    PREGAP 00:00:01\n    INDEX 01 00:00:01\n"
                         "FILE \"b.bin\" MOTOROLA\n"
                         "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n    POSTGAP 00:00:02\n"
                         "FILE \"c.wav\" WAVE\n"
                         "  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n");
  // a's frame 0, the pregap, a's frame 1, b, the postgap, c and its padding.
  std::vector<int16_t> want;
  append(want, {a.begin(), a.begin() + kFrame * 2});
  silence(want, kFrame);
  append(want, {a.begin() + kFrame * 2, a.end()});
  append(want, b);
  silence(want, 2 * kFrame);
  append(want, c);
  silence(want, kFrame - 100);

  ASSERT_EQ(disc.table.tracks.size(), 4u);
  const int32_t starts[] = {0, 2, 3, 6};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(disc.table.tracks[i].lsn, starts[i]) << i;
  EXPECT_EQ(disc.table.leadOut, 8);

  auto audio = disc.audio();
  EXPECT_EQ(audio->format().rate, 44100u);
  EXPECT_EQ(audio->format().channels, 2u);
  ASSERT_EQ(audio->frames(), want.size() / 2);
  for (uint64_t block : {uint64_t{8} * kFrame, uint64_t{100}, uint64_t{587}, uint64_t{1}}) {
    EXPECT_EQ(readAll(*audio, block), want) << "blocks of " << block;
  }
  // Past the end is silence; a read that starts inside and runs past it too.
  std::vector<int16_t> tail(4 * 2, 7);
  std::string detail;
  ASSERT_TRUE(audio->read(audio->frames() - 2, tail, detail));
  EXPECT_EQ(tail, std::vector<int16_t>(8, 0));
}

TEST_F(DiscAudioTest, DataTracksAreSilenceAndKeepTheirSectorSize) {
  // Two 2048-byte data sectors of 0xFF, then one frame of sound.
  const auto sound = pattern(300, kFrame);
  support::writeFile(dir_.path() / "m.bin", std::string(2 * 2048, '\xFF') + bytes(sound, false));
  const Disc disc = open("m.cue",
                         "FILE \"m.bin\" BINARY\n"
                         "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:00:02\n");
  ASSERT_EQ(disc.table.tracks.size(), 2u);
  EXPECT_EQ(disc.table.tracks[0].control, kControlData);
  EXPECT_EQ(disc.table.tracks[1].lsn, 2);
  std::vector<int16_t> want;
  silence(want, 2 * kFrame);
  append(want, sound);
  auto audio = disc.audio();
  EXPECT_EQ(readAll(*audio, 1000), want);
}

TEST_F(DiscAudioTest, CdGraphicsSectorsSkipTheirSubcode) {
  // Two 2448-byte sectors: 2352 bytes of sound, then 96 of subcode.
  const auto sound = pattern(40, 2 * kFrame);
  const std::string raw = bytes(sound, false);
  const std::string subcode(96, '\xAA');
  support::writeFile(dir_.path() / "k.bin",
                     raw.substr(0, 2352) + subcode + raw.substr(2352) + subcode);
  const Disc disc = open("k.cue", "FILE \"k.bin\" BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n");
  EXPECT_EQ(disc.table.leadOut, 2);
  EXPECT_EQ(disc.table.tracks.at(0).control, 0);
  auto audio = disc.audio();
  EXPECT_EQ(readAll(*audio, 2 * kFrame), sound);
  EXPECT_EQ(readAll(*audio, 250), sound);
}

TEST_F(DiscAudioTest, CdrdaoRawAudioIsBigEndianUnlessSwapped) {
  const auto a = pattern(10, kFrame), b = pattern(20, kFrame);
  support::writeFile(dir_.path() / "a.raw", bytes(a, true));
  support::writeFile(dir_.path() / "b.raw", std::string(8, 'x') + bytes(b, false));
  const Disc disc = open("d.toc",
                         "CD_DA\nTRACK AUDIO\nSILENCE 00:00:01\nFILE \"a.raw\" 0\nSTART 00:00:01\n"
                         "TRACK AUDIO\nAUDIOFILE \"b.raw\" SWAP #8 0 588\nZERO 10\n");
  std::vector<int16_t> want;
  silence(want, kFrame);
  append(want, a);
  append(want, b);
  silence(want, kFrame);  // ZERO 10 samples, padded to the frame
  ASSERT_EQ(disc.table.tracks.size(), 2u);
  EXPECT_EQ(disc.table.tracks[0].lsn, 1);
  EXPECT_EQ(disc.table.tracks[1].lsn, 2);
  EXPECT_EQ(disc.table.leadOut, 4);
  auto audio = disc.audio();
  EXPECT_EQ(readAll(*audio, 300), want);
}

TEST_F(DiscAudioTest, AFileThatShrankReadsAsSilenceAndAVanishedOneFails) {
  const auto a = pattern(1, 2 * kFrame);
  support::writeFile(dir_.path() / "a.bin", bytes(a, false));
  const Disc disc = open("d.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  auto audio = disc.audio();
  support::writeFile(dir_.path() / "a.bin", bytes({a.begin(), a.begin() + kFrame * 2}, false));
  std::vector<int16_t> want(a.begin(), a.begin() + kFrame * 2);
  silence(want, kFrame);
  EXPECT_EQ(readAll(*audio, 2 * kFrame), want);

  std::filesystem::remove(dir_.path() / "a.bin");
  auto again = disc.audio();
  std::vector<int16_t> out(2);
  std::string detail;
  EXPECT_FALSE(again->read(0, out, detail));
  EXPECT_EQ(detail, "cannot read the disc image's audio: No such file or directory (" +
                        (dir_.path() / "a.bin").string() + ").");
}

// A decoded file is opened again whenever a read crosses into it, and may
// have been replaced since the image was opened: one with other frames would
// overrun the reads, a shorter one end the disc early. Either stops the read
// with a text that names the file; what came before it is kept.
TEST_F(DiscAudioTest, ADecodedFileThatChangedStopsTheReadAndIsNamed) {
  const auto a = pattern(1, kFrame), b = pattern(3000, 2 * kFrame);
  const auto bPath = dir_.path() / "b.wav";
  struct Case {
    std::string name;
    std::string replacement;
    std::string why;
  };
  const std::vector<Case> cases{
      {"eight channels", wave(pattern(7, 8 * kFrame), 44100, 8),
       "the file changed to 44100 Hz with 8 channels"},
      {"mono", wave(pattern(7, kFrame), 44100, 1), "the file changed to 44100 Hz with 1 channel"},
      {"another rate", wave(b, 48000), "the file changed to 48000 Hz stereo"},
      {"shorter", wave(pattern(3000, kFrame + 5)),
       "the file changed to 593 samples; the disc needs 1176"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::writeFile(dir_.path() / "a.wav", wave(a));
    support::writeFile(bPath, wave(b));
    const Disc disc = open("d.cue",
                           "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                           "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    auto audio = disc.audio();
    std::vector<int16_t> block(2 * 100, 7);
    std::string detail;
    ASSERT_TRUE(audio->read(0, block, detail)) << detail;
    support::writeFile(bPath, c.replacement);
    // A read from a's middle into b: a's part is kept, b is refused.
    block.assign(2 * kFrame, 7);
    uint64_t good = 0;
    EXPECT_FALSE(audio->readSome(kFrame / 2, block, good, detail));
    EXPECT_EQ(detail,
              "cannot read the disc image's audio: " + c.why + " (" + bPath.string() + ").");
    EXPECT_EQ(good, kFrame / 2);
    std::vector<int16_t> want(a.begin() + kFrame, a.end());
    want.resize(block.size(), 0);
    EXPECT_EQ(block, want);
    // A new play opens it again, and is refused again.
    detail.clear();
    block.assign(2 * 10, 7);
    EXPECT_FALSE(disc.audio()->read(kFrame + 20, block, detail));
    EXPECT_EQ(detail,
              "cannot read the disc image's audio: " + c.why + " (" + bPath.string() + ").");
  }
}

// An ID3v2 tag ahead of a WAVE file does not make it MPEG audio, nor raw
// bytes where a type word or a .toc leaves the file's header to decide.
TEST_F(DiscAudioTest, AWaveFileWithAnID3TagIsReadAsWave) {
  const auto a = pattern(50, kFrame);
  const std::string tag = std::string("ID3\x03\0\0\0\0\0\x10", 10) + std::string(16, '\0');
  support::writeFile(dir_.path() / "t.wav", tag + wave(a));
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"t.cue", "FILE t.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
           {"b.cue", "FILE t.wav BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
           {"t.toc", "CD_DA\nTRACK AUDIO\nFILE \"t.wav\" 0\n"}}) {
    SCOPED_TRACE(name);
    const Disc disc = open(name, text);
    EXPECT_EQ(disc.table.leadOut, 1);
    auto audio = disc.audio();
    EXPECT_EQ(readAll(*audio, 200), a);
  }
}

// What the cdaudio device hands the player: the example disc's audio, all
// 63:35 of it from LSN 0, its WAVE files and its data track read as silence.
TEST_F(DiscAudioTest, TheImageBackendOffersTheWholeDisc) {
  const std::string cue = test::makeDiscImage(dir_.path(), test::ImageKind::Cue);
  test::FakeClock clock;
  std::string detail;
  auto backend = openCdBackend(cue, CdOutput{}, clock, detail);
  ASSERT_NE(backend, nullptr) << detail;
  auto audio = backend->audio();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->frames(), uint64_t{(63 * 60 + 35) * 75} * kFrame);
  std::vector<int16_t> block(2 * 3000, 7);
  for (uint64_t at : {uint64_t{0}, audio->frames() - 1000}) {
    ASSERT_TRUE(audio->read(at, block, detail)) << detail;
    EXPECT_EQ(block, std::vector<int16_t>(block.size(), 0)) << at;
    block.assign(block.size(), 7);
  }
}

}  // namespace
}  // namespace mdm
