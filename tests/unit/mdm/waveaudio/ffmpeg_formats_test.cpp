// The sound files only FFmpeg reads, played by waveaudio: each made at test
// time by the ffmpeg program, which also decodes it for the oracle; what the
// device plays goes to ALSA's file PCM and is compared byte for byte.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fake_clock.h"
#include "process.hpp"
#include "sound_fixture.h"

namespace mdm {
namespace {

namespace fs = std::filesystem;
using test::FakeClock;

struct Format {
  const char* file;
  std::vector<std::string> codec;  // ffmpeg's options
  const char* oracle;              // ffmpeg's raw decode: .s16, .s32 or .f32
  // The sound's length in samples: the source's where the container says
  // what priming and padding to leave out, ffmpeg's decode's where it does
  // not (ADTS); ffmpeg's decode of an MP4 keeps the padding at its end.
  uint64_t length;
};

// 1.3 s at 44.1 kHz, a different tone in each channel.
constexpr uint64_t kSource = 57330;

// FFmpeg's AAC encoder fills bands with noise (PNS) that the decoder draws
// from a generator running since the start: after a seek it is other noise,
// so its files here have none. Where the sound is lands on the sample alike.
const std::vector<Format>& formats() {
  static const std::vector<Format> all{
      {"aac.m4a", {"-c:a", "aac", "-aac_pns", "0"}, ".f32", kSource},
      {"adts.aac", {"-c:a", "aac", "-aac_pns", "0"}, ".f32", 58368},
      {"sound-only.mp4", {"-c:a", "aac", "-aac_pns", "0"}, ".f32", kSource},
      // Opus is 48 kHz: 1.3 s of it, the pre-skip and end padding left out.
      {"opus.opus", {"-c:a", "libopus"}, ".f32", 62400},
      {"opus.mka", {"-c:a", "libopus"}, ".f32", 62400},
      {"sound-only.mkv", {"-c:a", "libopus"}, ".f32", 62400},
      // WMA's decoder gives whole blocks of 2048, from its own start.
      {"wmav2.wma", {"-c:a", "wmav2"}, ".f32", 55296},
      {"alac.m4a", {"-c:a", "alac", "-sample_fmt", "s16p"}, ".s16", kSource},
      {"alac24.m4a", {"-c:a", "alac", "-sample_fmt", "s32p"}, ".s32", kSource},
      {"wavpack.wv", {"-c:a", "wavpack", "-sample_fmt", "s16p"}, ".s16", kSource},
      {"wavpack24.wv", {"-c:a", "wavpack", "-sample_fmt", "s32p"}, ".s32", kSource},
      {"tta.tta", {"-c:a", "tta", "-sample_fmt", "s16"}, ".s16", kSource},
      {"tta24.tta", {"-c:a", "tta", "-sample_fmt", "s32"}, ".s32", kSource},
  };
  return all;
}

using support::ffmpeg;

// Made once for all the tests (each runs in a process of its own), under a
// name of its own and renamed, so parallel runs never see half a file.
void make(const fs::path& dir, const std::string& file, std::vector<std::string> args,
          const std::string& muxer) {
  if (fs::exists(dir / file)) return;
  const std::string partial = file + ".part" + std::to_string(::getpid());
  args.insert(args.end(), {"-f", muxer, partial});
  const support::Output made = ffmpeg(dir, args);
  ASSERT_EQ(made.status, 0) << file << ": " << made.err;
  fs::rename(dir / partial, dir / file);
}

std::string muxerOf(const std::string& file) {
  const std::string ext = fs::path(file).extension().string();
  if (ext == ".m4a" || ext == ".mp4") return "mp4";
  if (ext == ".aac") return "adts";
  if (ext == ".opus") return "ogg";
  if (ext == ".mka" || ext == ".mkv") return "matroska";
  if (ext == ".wma") return "asf";
  if (ext == ".wv") return "wv";
  return "tta";
}

size_t bytesOf(const std::string& oracle) { return oracle == ".s16" ? 2 : 4; }

// ffmpeg's decode as the player plays it: floats past full scale (AAC's
// overshoot) clipped.
std::string asPlayed(std::string raw, const std::string& oracle) {
  if (oracle != ".f32") return raw;
  for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
    float v;
    std::memcpy(&v, raw.data() + at, 4);
    v = std::clamp(v, -1.0f, 1.0f);
    std::memcpy(raw.data() + at, &v, 4);
  }
  return raw;
}

class FfmpegFormats : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(dir_);
    for (const Format& f : formats()) {
      std::vector<std::string> args{
          "-f", "lavfi", "-i", "aevalsrc=sin(440*2*PI*t)*0.7|sin(650*2*PI*t)*0.5:s=44100:d=1.3"};
      args.insert(args.end(), f.codec.begin(), f.codec.end());
      make(dir_, f.file, args, muxerOf(f.file));
      const std::string raw = std::string(f.oracle).substr(1) + "le";
      make(dir_, std::string(f.file) + f.oracle, {"-i", f.file}, raw);
    }
  }
  void SetUp() override { sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n"); }

  std::string send(const std::string& command) { return sound_.send(command); }
  std::string played() { return support::readFile(sound_.capture()); }

  static inline const fs::path dir_ = support::buildDir() / "tests/sounds-ffmpeg";
  FakeClock clock_;
  test::SoundTest sound_{clock_};
};

TEST_F(FfmpegFormats, EachPlaysAsFfmpegDecodesItWithItsLengthAndSeeksSampleExact) {
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.file);
    const std::string oracle =
        asPlayed(support::readFile(dir_ / (std::string(f.file) + f.oracle)), f.oracle);
    const size_t frame = 2 * bytesOf(f.oracle);
    ASSERT_GE(oracle.size(), f.length * frame);
    // Opened by its name alone: an MP4 without pictures is sound.
    ASSERT_EQ(send("open \"" + (dir_ / f.file).string() + "\" alias s wait"), "1");
    EXPECT_EQ(send("set s time format samples"), "");
    EXPECT_EQ(send("status s length"), std::to_string(f.length));
    EXPECT_EQ(send("play s wait"), "");
    EXPECT_TRUE(played() == oracle.substr(0, f.length * frame))
        << "samples differ: " << played().size() / frame << " frames played";
    // From the middle to the end, then a range before it, then one after.
    const uint64_t middle = f.length / 2;
    const std::vector<std::pair<uint64_t, uint64_t>> ranges{
        {middle, f.length}, {1000, 12345}, {middle + 4321, middle + 9999}};
    for (const auto& [from, to] : ranges) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      EXPECT_EQ(send("play s from " + std::to_string(from) + " to " + std::to_string(to) + " wait"),
                "");
      EXPECT_TRUE(played() == oracle.substr(from * frame, (to - from) * frame))
          << "samples differ: " << played().size() / frame << " frames played";
    }
    EXPECT_EQ(send("close s"), "");
  }
}

// An Ogg Vorbis file cut short, as a download left unfinished, or with its
// last page damaged: libsndfile finds no length in it, so FFmpeg reads it,
// and it plays as ffmpeg decodes it, its length what that decode holds.
TEST_F(FfmpegFormats, AnOggFileCutOrDamagedAtItsEndPlaysWhatItHolds) {
  make(dir_, "whole.ogg",
       {"-f", "lavfi", "-i", "sine=f=440:d=3:r=44100", "-ac", "2", "-c:a", "libvorbis"}, "ogg");
  const std::string whole = support::readFile(dir_ / "whole.ogg");
  const size_t last = whole.rfind("OggS");
  ASSERT_NE(last, std::string::npos);
  std::string damaged = whole;
  damaged[last] = 'X';
  const std::vector<std::pair<std::string, std::string>> cases{
      {"cut.ogg", whole.substr(0, whole.size() * 6 / 10)}, {"damaged.ogg", damaged}};
  for (const auto& [file, bytes] : cases) {
    SCOPED_TRACE(file);
    const fs::path path = dir_ / ("broken-" + file);
    support::writeFile(path, bytes);
    const support::Output decoded = ffmpeg(dir_, {"-i", path.string(), "-f", "f32le", "-"});
    const std::string oracle = asPlayed(decoded.out, ".f32");
    ASSERT_GT(oracle.size(), 44100u * 8) << "ffmpeg decodes more than a second of it";
    ASSERT_EQ(send("open \"" + path.string() + "\" alias s wait"), "1");
    EXPECT_EQ(send("set s time format samples"), "");
    EXPECT_EQ(send("status s length"), std::to_string(oracle.size() / 8));
    EXPECT_EQ(send("play s wait"), "");
    EXPECT_TRUE(played() == oracle) << played().size() / 8 << " frames played";
    EXPECT_EQ(send("close s"), "");
  }
}

// Which type an MP4 or Matroska file opens by: its tracks, unless the
// configuration names its extension.
TEST_F(FfmpegFormats, AnMp4OrMkvWithoutPicturesIsSound) {
  for (const char* file : {"sound-only.mp4", "sound-only.mkv"}) {
    SCOPED_TRACE(file);
    const std::string path = (dir_ / file).string();
    ASSERT_EQ(send("open \"" + path + "\" alias s wait"), "1");
    EXPECT_EQ(send("capability s device type"), "waveaudio");
    EXPECT_EQ(send("close s"), "");
    sound_.configure("[extensions]\nmp4 = digitalvideo\nmkv = digitalvideo\n");
    EXPECT_EQ(send("open \"" + path + "\" alias s wait"), test::fails(Err::UnsupportedFile));
    EXPECT_EQ(sound_.errorText(toCode(Err::UnsupportedFile)),
              "No video in the file: " + path + ".");
    SetUp();
  }
}

struct Tagged {
  const char* file;
  std::vector<std::string> codec;  // ffmpeg's options
  const char* type;                // the device type it opens as
};

// Each container's own tags, written by ffmpeg; ID3v1 holds only Latin-1,
// the others UTF-8.
TEST_F(FfmpegFormats, InfoGivesTheFilesOwnTags) {
  const std::vector<Tagged> files{
      {"id3v24.mp3", {"-c:a", "libmp3lame"}, "waveaudio"},
      {"id3v23.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}, "waveaudio"},
      {"vorbis-comments.flac", {"-c:a", "flac"}, "waveaudio"},
      {"vorbis-comments.ogg", {"-c:a", "libvorbis"}, "waveaudio"},
      {"opus-tags.opus", {"-c:a", "libopus"}, "waveaudio"},
      {"riff-info.wav", {"-c:a", "pcm_s16le"}, "waveaudio"},
      {"id3-chunk.aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, "waveaudio"},
      {"atoms.m4a", {"-c:a", "aac"}, "waveaudio"},
      {"asf.wma", {"-c:a", "wmav2"}, "waveaudio"},
      {"ape-tags.wv", {"-c:a", "wavpack"}, "waveaudio"},
      {"movie.mkv",
       {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=0.2", "-c:v", "mpeg4"},
       "digitalvideo"},
  };
  const std::vector<std::pair<std::string, std::string>> tags{
      {"title", "Ünïcode “title”"},
      {"performer", "Ærtist"},
      {"album", "Alb"},
      {"track", "3"},
      {"date", "2021"},
      {"genre", "Jazz"},
      {"comment", "hm"},
  };
  auto metadata = [](const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> args;
    for (const auto& [item, value] : values) {
      args.insert(args.end(), {"-metadata", (item == "performer" ? "artist"
                                             : item == "track"   ? "track"
                                                                 : item) +
                                                "=" + value + (item == "track" ? "/12" : "")});
    }
    return args;
  };
  for (const Tagged& t : files) {
    SCOPED_TRACE(t.file);
    std::vector<std::string> args{"-f", "lavfi", "-i", "sine=duration=0.2"};
    args.insert(args.end(), t.codec.begin(), t.codec.end());
    const std::vector<std::string> m = metadata(tags);
    args.insert(args.end(), m.begin(), m.end());
    args.push_back(t.file);
    ASSERT_EQ(ffmpeg(sound_.dir(), args).status, 0);
    ASSERT_EQ(send("open \"" + (sound_.dir() / t.file).string() + "\" alias s wait"), "1");
    EXPECT_EQ(send("capability s device type"), t.type);
    for (const auto& [item, value] : tags) EXPECT_EQ(send("info s " + item), value) << item;
    EXPECT_EQ(send("close s"), "");
  }
  // ID3v1 alone, in Latin-1 at the file's end, and a file without tags: an
  // absent tag is empty.
  ASSERT_EQ(ffmpeg(sound_.dir(),
                   {"-f", "lavfi", "-i", "sine=duration=0.2", "-id3v2_version", "0", "v1.mp3"})
                .status,
            0);
  auto field = [](std::string text, size_t size) {
    text.resize(size, '\0');
    return text;
  };
  std::ofstream(sound_.dir() / "v1.mp3", std::ios::binary | std::ios::app)
      << "TAG" << field("Caf\xE9", 30) << field("Someone", 30) << field("", 30) << "1999"
      << field("", 30) << '\x08';
  ASSERT_EQ(ffmpeg(sound_.dir(), {"-f", "lavfi", "-i", "sine=duration=0.2", "-map_metadata", "-1",
                                  "-fflags", "+bitexact", "bare.flac"})
                .status,
            0);
  ASSERT_EQ(send("open \"" + (sound_.dir() / "v1.mp3").string() + "\" alias s wait"), "1");
  EXPECT_EQ(send("info s title"), "Café");
  EXPECT_EQ(send("info s performer"), "Someone");
  EXPECT_EQ(send("info s album"), "");
  EXPECT_EQ(send("info s date"), "1999");
  EXPECT_EQ(send("info s genre"), "Jazz");
  ASSERT_EQ(send("open \"" + (sound_.dir() / "bare.flac").string() + "\" alias b wait"), "2");
  for (const auto& [item, value] : tags) EXPECT_EQ(send("info b " + item), "") << item;
  // A recording has no file, and no tags.
  ASSERT_EQ(send("open new type waveaudio alias r wait"), "3");
  EXPECT_EQ(send("info r title"), "");
}

// [audio] replaygain plays a file at its tags' gain: the track's or the
// album's (the track's where it has no album gain), held down where its
// peak would clip, R128's against -23 LUFS; off, the file bit for bit.
TEST_F(FfmpegFormats, ReplayGainPlaysAtTheTagsGain) {
  std::vector<int16_t> samples = test::testSamples(4410);
  for (int16_t& v : samples) v = static_cast<int16_t>(v / 4);
  test::writeSound(sound_.dir() / "plain.wav", samples, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  struct Case {
    std::string name;
    std::vector<std::string> tags;  // KEY=VALUE
    std::string mode;
    double factor;
  };
  const std::vector<std::string> both{"REPLAYGAIN_TRACK_GAIN=-6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.5",
                                      "REPLAYGAIN_ALBUM_GAIN=-3.00 dB",
                                      "REPLAYGAIN_ALBUM_PEAK=0.6"};
  const std::vector<Case> cases{
      {"off", both, "off", 1.0},
      {"track", both, "track", std::pow(10.0, -6.0 / 20)},
      {"album", both, "album", std::pow(10.0, -3.0 / 20)},
      {"album falls back to track",
       {"REPLAYGAIN_TRACK_GAIN=-6.00 dB"},
       "album",
       std::pow(10.0, -6.0 / 20)},
      {"the peak holds a gain down",
       {"REPLAYGAIN_TRACK_GAIN=+12.00 dB", "REPLAYGAIN_TRACK_PEAK=0.5"},
       "track",
       2.0},
      {"R128 is 5 dB under ReplayGain",
       {"R128_TRACK_GAIN=-2560"},
       "track",
       std::pow(10.0, -5.0 / 20)},
      {"no tags", {}, "track", 1.0},
      {"a hostile gain is kept to 24 dB",
       {"REPLAYGAIN_TRACK_GAIN=-1e300 dB"},
       "track",
       std::pow(10.0, -24.0 / 20)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string file = "gain" + std::to_string(i) + ".flac";
    std::vector<std::string> args{"-i", "plain.wav", "-map_metadata", "-1"};
    for (const std::string& tag : c.tags) args.insert(args.end(), {"-metadata", tag});
    args.push_back(file);
    ASSERT_EQ(ffmpeg(sound_.dir(), args).status, 0);
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\nreplaygain = " + c.mode + "\n");
    ASSERT_EQ(send("open \"" + (sound_.dir() / file).string() + "\" alias s wait"), "1");
    ASSERT_EQ(send("play s wait"), "");
    std::vector<int16_t> want = samples;
    if (c.factor != 1.0) {
      for (int16_t& v : want)
        v = static_cast<int16_t>(std::clamp(std::nearbyint(v * c.factor), -32768.0, 32767.0));
    }
    EXPECT_TRUE(test::readRaw(sound_.capture()) == want) << "samples differ";
    ASSERT_EQ(send("close s"), "");
  }
  sound_.configure("[audio]\nreplaygain = loud\n");
  EXPECT_EQ(send("open \"" + (sound_.dir() / "gain0.flac").string() + "\" alias s wait"),
            test::fails(Err::BadConfiguration));
}

}  // namespace
}  // namespace mdm
