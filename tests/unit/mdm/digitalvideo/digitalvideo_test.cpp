// The digitalvideo device end to end through the manager: the movies are
// made at test time by the ffmpeg program, which also writes the oracles:
// its YUV4MPEG2 of every frame and its decode of the sound. What the
// device presents goes to a file:PATH output, what it plays to ALSA's file
// PCM; time runs on a clock that moves only when slept on.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

#include "frame_output.h"
#include "presenter.h"
#include "process.hpp"
#include "sound_fixture.h"

namespace mdm {
namespace {

namespace fs = std::filesystem;
using test::fails;

// Safe to sleep on from the presenter's and the waiter's threads at once.
// Sleeping moves it on, unless it is held: then only advance() does.
class SteppingClock final : public Clock {
 public:
  uint64_t nowMicros() override { return now_; }
  void sleepMicros(uint64_t micros) override {
    if (!held_) {
      now_ += micros;
      return;
    }
    std::unique_lock lock(mutex_);
    moved_.wait_for(lock, std::chrono::milliseconds(1));
  }
  void hold(bool held) { held_ = held; }
  void advance(uint64_t micros) {
    now_ += micros;
    moved_.notify_all();
  }

 private:
  std::atomic<uint64_t> now_{1'000'000};
  std::atomic<bool> held_{false};
  std::mutex mutex_;
  std::condition_variable moved_;
};

struct Movie {
  const char* file;
  const char* length;               // ms: Opus's pre-skip lengthens WebM
  std::vector<std::string> codecs;  // ffmpeg's options for the streams
  // ffmpeg's decode of the sound, as the device plays it: 16-bit PCM as it
  // is, a decoder's float samples as float. None where there is no sound or
  // ffmpeg's own timeline differs (Opus's pre-skip before the first frame).
  const char* sound;
};

// Two seconds at 25 fps, 64x48, a key frame every 10 frames.
const std::vector<Movie>& movies() {
  static const std::vector<Movie> all{
      {"h264-pcm.mkv",
       "2000",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"},
       ".s16"},
      {"h264-aac.mp4", "2000", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, ".f32"},
      {"mpeg4-pcm.avi", "2000", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, ".s16"},
      {"vp9-opus.webm",
       "2008",
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"},
       nullptr},
      // RGB pictures: converted to 4:2:0 on the way out.
      {"vp9-rgb.webm",
       "2000",
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-an"},
       nullptr},
  };
  return all;
}

using support::ffmpeg;

// Makes `file` in `dir` with ffmpeg unless an earlier run made it: each test
// runs in a process of its own, and the movies are the same for all. Made
// under a name of its own and renamed, so parallel runs never see half a file.
void make(const fs::path& dir, const std::string& file, std::vector<std::string> args) {
  if (fs::exists(dir / file)) return;
  const std::string partial = file + ".part" + std::to_string(::getpid());
  args.insert(args.end(), {"-f",
                           file.ends_with(".y4m")   ? "yuv4mpegpipe"
                           : file.ends_with(".s16") ? "s16le"
                           : file.ends_with(".f32") ? "f32le"
                           : file.ends_with(".mkv") ? "matroska"
                           : file.ends_with(".mp4") ? "mp4"
                           : file.ends_with(".avi") ? "avi"
                           : file.ends_with(".mpg") ? "mpeg"
                                                    : "webm",
                           partial});
  const support::Output made = ffmpeg(dir, args);
  ASSERT_EQ(made.status, 0) << file << ": " << made.err;
  fs::rename(dir / partial, dir / file);
}

// Makes `m` in `dir` with its oracles.
void makeMovie(const fs::path& dir, const Movie& m) {
  fs::create_directories(dir);
  std::vector<std::string> args{
      "-f",  "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2",
      "-f",  "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
      "-ac", "2",     "-g", "10"};
  args.insert(args.end(), m.codecs.begin(), m.codecs.end());
  make(dir, m.file, args);
  make(dir, std::string(m.file) + ".y4m", {"-i", m.file, "-pix_fmt", "yuv420p"});
  if (m.sound) make(dir, std::string(m.file) + m.sound, {"-i", m.file});
}

class Digitalvideo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Movie& m : movies()) makeMovie(movies_, m);
  }

  void SetUp() override { configure("file:" + frames().string()); }
  void configure(const std::string& video) {
    sound_.configure("[audio]\noutput = " + sound_.filePcm() + "\n[video]\noutput = " + video +
                     "\n");
  }
  static fs::path movie(const std::string& name) { return movies_ / name; }
  fs::path frames() const { return sound_.dir() / "frames.y4m"; }
  std::string open(const std::string& name) {
    return sound_.send("open \"" + movie(name).string() + "\" alias v wait");
  }
  // ffmpeg's YUV4MPEG2 of the movie: its header, and frames [from, to).
  static std::string oracle(const std::string& name, size_t from, size_t to) {
    const std::string all = support::readFile(movie(name + ".y4m"));
    const size_t header = all.find('\n') + 1;
    const size_t frame = all.find("FRAME\n", header + 1) - header;
    return all.substr(0, header) + all.substr(header + from * frame, (to - from) * frame);
  }

  static inline const fs::path movies_ = support::buildDir() / "tests/movies";
  SteppingClock clock_;
  test::SoundTest sound_{clock_};
};

TEST_F(Digitalvideo, PlaysEveryFrameAsFfmpegWritesItAndTheSoundSampleExact) {
  for (const Movie& m : movies()) {
    SCOPED_TRACE(m.file);
    fs::remove(frames());
    fs::remove(sound_.capture());
    ASSERT_EQ(open(m.file), "1");
    const std::vector<std::pair<std::string, std::string>> steps{
        {"status v length", m.length},
        {"status v frame rate", "25000"},
        {"status v horizontal video extent", "64"},
        {"status v vertical video extent", "48"},
        {"status v mode", "stopped"},
        {"status v ready", "TRUE"},
        {"status v time format", "milliseconds"},
        {"set v time format frames", ""},
        {"status v length", "50"},
        {"status v time format", "frames"},
        {"set v time format ms", ""},
        {"play v wait", ""},
        {"status v position", m.length},
        {"status v mode", "stopped"},
        {"status v dropped frames", "0"},  // a file keeps every frame
    };
    for (const auto& [command, reply] : steps) {
      EXPECT_EQ(sound_.send(command), reply) << command;
    }
    EXPECT_EQ(sound_.send("close v"), "");
    EXPECT_TRUE(support::readFile(frames()) == oracle(m.file, 0, 50)) << "frames differ";
    if (m.sound) {
      // Two seconds of it: AAC's decode runs on past the movie's end.
      const std::string played = support::readFile(sound_.capture());
      const size_t bytes = std::string_view(m.sound) == ".f32" ? 4 : 2;
      EXPECT_EQ(played.size(), 88200 * 2 * bytes);
      EXPECT_TRUE(support::readFile(movie(std::string(m.file) + m.sound)).starts_with(played))
          << "samples differ";
    }
  }
}

// The streams' codecs as FFmpeg names them and the sound's format as
// waveaudio answers it: the depth the stream holds where the decoder knows
// it (24-bit FLAC decodes to 32-bit samples, 8-bit PCM is played widened),
// else the decoded samples'; nothing for a movie without sound.
TEST_F(Digitalvideo, AnswersItsCodecsAndItsSoundsFormat) {
  struct Case {
    std::string file;
    std::vector<std::string> args;  // ffmpeg's, after the picture and a sine
    std::vector<std::string> replies;
  };
  const std::vector<Case> cases{
      {"info-h264-aac.mkv",
       {"-ac", "1", "-c:v", "libx264", "-c:a", "aac"},
       {"h264", "aac", "48000", "1", "32", "TRUE"}},
      {"info-mpeg2-mp2.mpg",
       {"-ac", "2", "-ar", "44100", "-c:v", "mpeg2video", "-c:a", "mp2"},
       {"mpeg2video", "mp2", "44100", "2", "16", "TRUE"}},
      {"info-flac24.mkv",
       {"-ac", "2", "-c:v", "libx264", "-c:a", "flac", "-sample_fmt", "s32"},
       {"h264", "flac", "48000", "2", "24", "TRUE"}},
      {"info-u8.avi",
       {"-ac", "1", "-ar", "8000", "-c:v", "mpeg4", "-c:a", "pcm_u8"},
       {"mpeg4", "pcm_u8", "8000", "1", "8", "TRUE"}},
      {"info-silent.mkv", {"-an", "-c:v", "libx264"}, {"h264", "", "0", "0", "0", "FALSE"}},
  };
  const std::vector<std::string> queries{
      "info v video codec", "info v audio codec",     "status v samplespersec",
      "status v channels",  "status v bitspersample", "capability v has audio",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4",
                                  "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    make(movies_, c.file, args);
    ASSERT_EQ(open(c.file), "1");
    for (size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(sound_.send(queries[i]), c.replies[i]) << queries[i];
    }
    EXPECT_EQ(sound_.send("close v"), "");
  }
}

// Ranges, seeks to frames between key frames (decoded from the key frame
// before), and a position that falls between frames.
TEST_F(Digitalvideo, PlaysRangesAndSeeksToTheFrameAtOrBeforeAPosition) {
  struct Case {
    std::vector<std::string> commands;
    size_t from, to;  // the frames written
    std::string position;
  };
  const std::vector<Case> cases{
      {{"play v from 1000 to 2000 wait"}, 25, 50, "2000"},
      {{"seek v to 530", "play v to 1000 wait"}, 13, 25, "1000"},
      {{"set v time format frames", "seek v to 17", "play v to 23 wait"}, 17, 23, "23"},
      {{"set v time format frames", "play v from 9 to 11 wait"}, 9, 11, "11"},
      {{"seek v to end", "seek v to 999", "play v to 1040 wait"}, 24, 26, "1040"},
      {{"play v to 100 wait", "play v to 200 wait"}, 0, 5, "200"},
      {{"play v to 110 wait", "play v to 200 wait"}, 0, 5, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands.back());
    fs::remove(frames());
    ASSERT_EQ(open("h264-pcm.mkv"), "1");
    for (const std::string& command : c.commands) EXPECT_EQ(sound_.send(command), "") << command;
    EXPECT_EQ(sound_.send("status v position"), c.position);
    EXPECT_EQ(sound_.send("close v"), "");
    EXPECT_TRUE(support::readFile(frames()) == oracle("h264-pcm.mkv", c.from, c.to))
        << "frames differ";
  }
  ASSERT_EQ(open("h264-pcm.mkv"), "1");
  EXPECT_EQ(sound_.send("seek v to 530"), "");
  EXPECT_EQ(sound_.send("status v position"), "520");
  EXPECT_EQ(sound_.send("play v from 2001"), fails(Err::OutOfRange));
  EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)), "from 2001 lies past the end, 2000.");
  EXPECT_EQ(sound_.send("play v from 1500 to 1000"), fails(Err::OutOfRange));
  EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)), "from 1480 lies after to 1000.");
}

// The sound of a range is the whole play's, sample for sample, wherever the
// container's stamps round its packets' times (Matroska to the millisecond).
TEST_F(Digitalvideo, PlaysARangesSoundFromItsExactSample) {
  struct Case {
    std::string movie;
    std::vector<std::string> commands;
    size_t from, to;  // samples
  };
  const std::vector<Case> cases{
      {"h264-pcm.mkv", {"play v from 1000 to 2000 wait"}, 44100, 88200},
      {"h264-pcm.mkv", {"seek v to 530", "play v to 1000 wait"}, 22932, 44100},
      {"mpeg4-pcm.avi", {"play v from 1000 to 2000 wait"}, 44100, 88200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie + " " + c.commands.back());
    fs::remove(sound_.capture());
    ASSERT_EQ(open(c.movie), "1");
    for (const std::string& command : c.commands) EXPECT_EQ(sound_.send(command), "") << command;
    EXPECT_EQ(sound_.send("close v"), "");
    const std::string all = support::readFile(movie(c.movie + ".s16"));
    EXPECT_TRUE(support::readFile(sound_.capture()) == all.substr(c.from * 4, (c.to - c.from) * 4))
        << "samples differ";
  }
}

// When the picture's first frame is due, in samples after the sound's first:
// the offset of the device's sample 0 in ffmpeg's decode of the sound.
size_t soundLead(const fs::path& file) {
  auto start = [&](const char* stream) {
    support::Command c;
    c.program = "/usr/bin/ffprobe";
    c.args = {"-v",  "error",   "-select_streams", stream, "-show_entries", "stream=start_time",
              "-of", "csv=p=0", file.string()};
    return std::stod(support::runSeparate(c).out);
  };
  return static_cast<size_t>(std::llround((start("v") - start("a")) * 44100));
}

// Samples as ffmpeg decodes them within `tolerance` of each other.
template <typename Sample>
bool nearly(const std::vector<Sample>& a, const std::vector<Sample>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(static_cast<double>(a[i]) - static_cast<double>(b[i])) > tolerance) return false;
  }
  return true;
}

// MPEG program streams: no index (a seek bisects by stamps and lands within
// a frame of sound), a length FFmpeg estimates from the last stamps, short of
// the last frames. Played whole, every frame ffmpeg decodes and its sound
// exact; from a position, the frames and the sound from there. MP2's decoder
// carries its rounding from frame to frame and AC-3's float overlap too: from
// a seek they are within a step of the whole decode, never a frame off.
TEST_F(Digitalvideo, PlaysMpegProgramStreamsFromAPositionAndToTheirLastFrame) {
  struct Case {
    Movie movie;
    double tolerance;  // of a sample after a seek
  };
  const std::vector<Case> cases{
      {{"mpeg1-mp2.mpg", "2000", {"-c:v", "mpeg1video", "-c:a", "mp2"}, ".s16"}, 2},
      {{"mpeg2-ac3.mpg", "2000", {"-c:v", "mpeg2video", "-c:a", "ac3"}, ".f32"}, 1e-4},
  };
  struct Range {
    std::vector<std::string> commands;
    size_t from, to;  // frames; their samples at 1764 a frame
  };
  const std::vector<Range> ranges{
      {{"play v wait"}, 0, 50},
      {{"play v from 1000 to 2000 wait"}, 25, 50},
      {{"play v from 120 to 400 wait"}, 3, 10},  // its sound's parser long out of step
      {{"seek v to 530", "play v to 1000 wait"}, 13, 25},
      {{"set v time format frames", "play v from 49 wait"}, 49, 50},
  };
  for (const Case& c : cases) {
    const Movie& m = c.movie;
    makeMovie(movies_, m);
    const bool floats = std::string_view(m.sound) == ".f32";
    const size_t lead = soundLead(movie(m.file)) * 2;
    const std::string all = support::readFile(movie(std::string(m.file) + m.sound));
    for (const Range& r : ranges) {
      SCOPED_TRACE(std::string(m.file) + " " + r.commands.back());
      fs::remove(frames());
      fs::remove(sound_.capture());
      ASSERT_EQ(open(m.file), "1");
      EXPECT_EQ(sound_.send("status v length"), "2000");
      EXPECT_EQ(sound_.send("set v time format frames"), "");
      EXPECT_EQ(sound_.send("status v length"), "50");
      EXPECT_EQ(sound_.send("set v time format ms"), "");
      for (const std::string& command : r.commands) EXPECT_EQ(sound_.send(command), "") << command;
      EXPECT_EQ(sound_.send("close v"), "");
      EXPECT_TRUE(support::readFile(frames()) == oracle(m.file, r.from, r.to)) << "frames differ";
      const size_t bytes = floats ? 4 : 2;
      const std::string want =
          all.substr((lead + r.from * 1764 * 2) * bytes, (r.to - r.from) * 1764 * 2 * bytes);
      support::writeFile(sound_.dir() / "want.raw", want);
      if (r.from == 0) {
        EXPECT_TRUE(support::readFile(sound_.capture()) == want) << "samples differ";
      } else if (floats) {
        EXPECT_TRUE(nearly(test::readRawFloats(sound_.capture()),
                           test::readRawFloats(sound_.dir() / "want.raw"), c.tolerance))
            << "samples differ";
      } else {
        EXPECT_TRUE(nearly(test::readRaw(sound_.capture()),
                           test::readRaw(sound_.dir() / "want.raw"), c.tolerance))
            << "samples differ";
      }
    }
  }
}

// Paused on the sound's clock (the silent output's, which the test holds:
// at once, midway through a frame, or past a few), or with the null output's,
// which runs ahead of the pictures, then resumed or played on: the frames are
// the movie's once each, from the first not yet shown.
TEST_F(Digitalvideo, PausedThenResumedOrPlayedLosesAndRepeatsNothing) {
  struct Case {
    std::string audio;
    uint64_t micros;       // the clock moved on before the pause
    std::string position;  // then
    std::string goOn;
  };
  const std::vector<Case> cases{
      {"none", 500'000, "500", "resume v wait"},
      {"none", 500'000, "500", "play v wait"},
      {"none", 0, "0", "play v wait"},
      {"none", 20'000, "20", "play v wait"},
      {"null", 0, "", "play v wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio + " " + std::to_string(c.micros) + " " + c.goOn);
    fs::remove(frames());
    sound_.configure("[audio]\noutput = " + c.audio +
                     "\n[video]\noutput = file:" + frames().string() + "\n");
    ASSERT_EQ(open("h264-pcm.mkv"), "1");
    clock_.hold(true);
    EXPECT_EQ(sound_.send("play v"), "");
    clock_.advance(c.micros);
    EXPECT_EQ(sound_.send("pause v"), "");
    if (!c.position.empty()) {
      EXPECT_EQ(sound_.send("status v position"), c.position);
      clock_.advance(500'000);
      EXPECT_EQ(sound_.send("status v mode"), "paused");
      EXPECT_EQ(sound_.send("status v position"), c.position);
    }
    clock_.hold(false);
    EXPECT_EQ(sound_.send(c.goOn), "");
    EXPECT_EQ(sound_.send("status v position"), "2000");
    EXPECT_EQ(sound_.send("close v"), "");
    EXPECT_TRUE(support::readFile(frames()) == oracle("h264-pcm.mkv", 0, 50)) << "frames differ";
  }
}

TEST_F(Digitalvideo, TurnsSoundAndPicturesOffAndSetsTheVolume) {
  const std::vector<int16_t> full = test::readRaw(movie("h264-pcm.mkv.s16"));
  struct Case {
    std::string set;
    int percent;  // of the sound
    bool frames;
  };
  for (const Case& c : std::vector<Case>{
           {"audio off", 0, true}, {"video off", 100, false}, {"audio volume 50", 50, true}}) {
    SCOPED_TRACE(c.set);
    fs::remove(frames());
    fs::remove(sound_.capture());
    ASSERT_EQ(open("h264-pcm.mkv"), "1");
    EXPECT_EQ(sound_.send("set v " + c.set), "");
    EXPECT_EQ(sound_.send("play v wait"), "");
    EXPECT_EQ(sound_.send("status v audio"), c.percent == 0 ? "off" : "on");
    EXPECT_EQ(sound_.send("status v video"), c.frames ? "on" : "off");
    EXPECT_EQ(sound_.send("close v"), "");
    EXPECT_EQ(fs::exists(frames()), c.frames);
    std::vector<int16_t> want = full;
    for (int16_t& s : want) s = static_cast<int16_t>(s * c.percent / 100);
    EXPECT_TRUE(test::readRaw(sound_.capture()) == want) << "samples differ";
  }
}

TEST_F(Digitalvideo, RefusesWhatItCannotPlayWithTheFileAndTheCause) {
  support::writeFile(sound_.dir() / "text.mkv", "not a movie at all\n");
  const fs::path fifo = sound_.dir() / "pipe.mkv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(ffmpeg(sound_.dir(), {"-f", "lavfi", "-i", "sine=duration=0.1", "sound.mkv"}).status,
            0);
  // YUV4MPEG2 is a movie FFmpeg reads whose header says what it likes.
  const std::string frame = "FRAME\n" + std::string(384, '\x10');
  support::writeFile(sound_.dir() / "wide.y4m", "YUV4MPEG2 W20000 H16 F25:1 Ip C420jpeg\n" + frame);
  support::writeFile(sound_.dir() / "empty.y4m", "YUV4MPEG2 W0 H16 F25:1 Ip C420jpeg\n" + frame);
  struct Case {
    fs::path file;
    Err error;
    std::string text;
  };
  const std::string d = sound_.dir().string();
  const std::vector<Case> cases{
      {sound_.dir() / "missing.mkv", Err::CannotOpenFile,
       "Cannot open the movie " + d + "/missing.mkv: No such file or directory."},
      {sound_.dir() / "text.mkv", Err::UnsupportedFile,
       "Not a movie FFmpeg can read: " + d + "/text.mkv."},
      {fifo, Err::CannotOpenFile, "Not a movie but a FIFO: " + d + "/pipe.mkv."},
      {sound_.dir(), Err::CannotOpenFile, "Not a movie but a folder: " + d + "."},
      {sound_.dir() / "sound.mkv", Err::UnsupportedFile,
       "No video in the file: " + d + "/sound.mkv."},
      {sound_.dir() / "wide.y4m", Err::UnsupportedFile,
       "Picture size 20000x16 out of range in: " + d + "/wide.y4m."},
      {sound_.dir() / "empty.y4m", Err::UnsupportedFile,
       "Not a movie FFmpeg can read: " + d + "/empty.y4m."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(sound_.send("open \"" + c.file.string() + "\" type digitalvideo alias v"),
              fails(c.error));
    EXPECT_EQ(sound_.errorText(toCode(c.error)), c.text);
  }
}

// Where the movie's first key frame at or after `seconds` lies in the file:
// its packet's offset and size, as ffprobe finds them. Of the sound's
// packets (`stream` "a") every one is a key frame.
std::pair<size_t, size_t> keyFrameAt(const fs::path& file, double seconds,
                                     const std::string& stream = "v") {
  support::Command c;
  c.program = "/usr/bin/ffprobe";
  c.args = {"-v",   "error",         "-select_streams",
            stream, "-show_entries", "packet=pts_time,pos,size,flags",
            "-of",  "csv=p=0",       file.string()};
  const support::Output probed = support::runSeparate(c);
  std::istringstream lines(probed.out);
  for (std::string line; std::getline(lines, line);) {
    double at = 0;
    size_t pos = 0, size = 0;
    char flag = 0;
    // ffprobe's order, whatever the order asked.
    if (std::sscanf(line.c_str(), "%lf,%zu,%zu,%c", &at, &size, &pos, &flag) == 4 && flag == 'K' &&
        at >= seconds)
      return {pos, size};
  }
  ADD_FAILURE() << "no key frame at " << seconds << " s in " << file << ": " << probed.err;
  return {0, 0};
}

// Damage midway: the frames before it play, then the play fails with the
// time, the cause and the file. Bytes 0xFF (as of erased flash) go over the
// key frame at 800 ms: over the container's headers before it, its own
// headers, or its picture data; or the file is cut short there, holding less
// than its container states.
TEST_F(Digitalvideo, DamageMidwayPlaysTheFramesBeforeItThenFailsNamingItsTime) {
  // Its index before its data: what holds the data can be cut off.
  make(movies_, "h264-aac-faststart.mp4",
       {"-i", "h264-aac.mp4", "-c", "copy", "-movflags", "+faststart"});
  constexpr long kCut = LONG_MIN;
  struct Case {
    std::string movie;
    long at;  // where the bytes go from the key frame's start, or kCut
    std::string text;
  };
  const std::vector<Case> cases{
      {"h264-pcm.mkv", -6, "Damaged at 800 ms (the container's data is damaged)"},
      {"vp9-opus.webm", -6, "Damaged at 800 ms (the container's data is damaged)"},
      {"h264-pcm.mkv", 8, "Damaged at 800 ms (the data cannot be decoded)"},
      {"mpeg4-pcm.avi", 8, "Damaged at 800 ms (the data cannot be decoded)"},
      {"vp9-opus.webm", 8, "Damaged at 800 ms (the data cannot be decoded)"},
      {"h264-pcm.mkv", 300, "Damaged at 800 ms (a picture with errors)"},
      {"mpeg4-pcm.avi", 900, "Damaged at 800 ms (a picture with errors)"},
      {"h264-pcm.mkv", kCut, "Damaged at 800 ms (the data ends before the stated length)"},
      {"h264-aac-faststart.mp4", kCut,
       "Damaged at 800 ms (the data ends before the stated length)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie + " " + std::to_string(c.at));
    std::string bytes = support::readFile(movie(c.movie));
    const auto [pos, size] = keyFrameAt(movie(c.movie), 0.79);
    ASSERT_GT(size, 64u);
    if (c.at == kCut) {
      bytes.resize(pos);
    } else {
      bytes.replace(static_cast<size_t>(static_cast<long>(pos) + c.at), 64, 64, '\xff');
    }
    const fs::path damaged = sound_.dir() / ("damaged-" + c.movie);
    support::writeFile(damaged, bytes);
    fs::remove(frames());
    ASSERT_EQ(sound_.send("open \"" + damaged.string() + "\" alias v wait"), "1");
    EXPECT_EQ(sound_.send("play v wait"), fails(Err::FileReadFailed));
    EXPECT_EQ(sound_.errorText(toCode(Err::FileReadFailed)),
              c.text + ": " + damaged.string() + ".");
    EXPECT_EQ(sound_.send("status v mode"), "stopped");
    EXPECT_EQ(sound_.send("close v"), "");
    const std::string name = c.movie.starts_with("h264-aac") ? "h264-aac.mp4" : c.movie;
    EXPECT_TRUE(support::readFile(frames()) == oracle(name, 0, 20)) << "frames differ";
  }
}

// Damage in the sound: the play ends where the sound cannot be decoded, with
// the time and the file, and the frames shown before it are the movie's.
TEST_F(Digitalvideo, DamageInTheSoundEndsThePlayNamingItsTime) {
  std::string bytes = support::readFile(movie("h264-aac.mp4"));
  // AAC's frames are 1024 samples: the first at or after 1 s starts at
  // 44 x 1024 / 44100 s, 1021 ms.
  const auto [pos, size] = keyFrameAt(movie("h264-aac.mp4"), 1.0, "a");
  ASSERT_GT(size, 72u);
  bytes.replace(pos + 8, 64, 64, '\xff');
  const fs::path damaged = sound_.dir() / "damaged-sound.mp4";
  support::writeFile(damaged, bytes);
  ASSERT_EQ(sound_.send("open \"" + damaged.string() + "\" alias v wait"), "1");
  EXPECT_EQ(sound_.send("play v wait"), fails(Err::FileReadFailed));
  EXPECT_EQ(sound_.errorText(toCode(Err::FileReadFailed)),
            "Damaged at 1021 ms (sound: the data cannot be decoded): " + damaged.string() + ".");
  EXPECT_EQ(sound_.send("status v mode"), "stopped");
  EXPECT_EQ(sound_.send("close v"), "");
  const std::string shown = support::readFile(frames());
  EXPECT_GE(shown.size(), oracle("h264-aac.mp4", 0, 10).size()) << "too few frames shown";
  EXPECT_TRUE(oracle("h264-aac.mp4", 0, 50).starts_with(shown)) << "frames differ";
}

// Clean movies whose streams do not all fill the stated length, whose frames
// come at a varying rate, or whose key frames lead frames that refer to the
// group before (open GOP) play to their end, never called damaged.
TEST_F(Digitalvideo, NeverCallsACleanMovieDamaged) {
  const std::vector<std::string> video{"-f", "lavfi", "-i",
                                       "testsrc=size=64x48:rate=25:duration=2"};
  const std::vector<std::string> sound{"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=3"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::string file;
    std::vector<std::string> args;  // ffmpeg's
    std::string play;
    size_t from, to;  // the frames written, as ffmpeg decodes them; none: not compared
  };
  const std::vector<Case> cases{
      {"longer-sound.mkv", join(join(video, sound), {"-c:v", "libx264", "-c:a", "pcm_s16le"}),
       "play v wait", 0, 50},
      {"longer-sound.mp4", join(join(video, sound), {"-c:v", "libx264", "-c:a", "aac"}),
       "play v wait", 0, 50},
      // Frames 25 to 49 come half a second late.
      {"variable-rate.mkv",
       join(video, {"-vf", "setpts='(N+12*gte(N,25))/25/TB'", "-fps_mode", "passthrough", "-c:v",
                    "libx264"}),
       "play v wait", 0, 0},
      {"open-gop.mkv",
       join(video,
            {"-c:v", "libx264", "-x264-params", "open-gop=1:keyint=10:min-keyint=10", "-bf", "3"}),
       "play v from 500 to 1500 wait", 12, 38},
      // AVI's packed B-frames: the decoder stamps each picture a frame late.
      {"b-frames.avi", join(video, {"-c:v", "mpeg4", "-bf", "2", "-g", "10"}), "play v wait", 0,
       50},
      {"b-frames.avi", join(video, {"-c:v", "mpeg4", "-bf", "2", "-g", "10"}),
       "play v from 500 to 1500 wait", 12, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    make(movies_, c.file, c.args);
    fs::remove(frames());
    ASSERT_EQ(open(c.file), "1");
    EXPECT_EQ(sound_.send(c.play), "");
    EXPECT_EQ(sound_.send("close v"), "");
    if (c.to > 0) {
      make(movies_, c.file + ".y4m", {"-i", c.file, "-pix_fmt", "yuv420p"});
      EXPECT_TRUE(support::readFile(frames()) == oracle(c.file, c.from, c.to)) << "frames differ";
    }
  }
}

// A play waited on ends with a stop, a close (which ends the device under
// the wait), a seek or a pause from another thread.
TEST_F(Digitalvideo, OtherThreadsAreAnsweredAndEndTheWait) {
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  sound.configure("[audio]\noutput = none\n[video]\noutput = none\n");
  test::expectOtherThreadsAnsweredAndEndingTheWait(
      sound, clock, "open \"" + movie("h264-pcm.mkv").string() + "\" alias v", "v", 100);
}

// An hour of a movie whose sound, FLAC, plays to a real output.
TEST(DigitalvideoThreads, ACloseOrLoadUnderAWaitedOrWatchedPlayOnARealOutputEndsIt) {
  const fs::path movies = support::buildDir() / "tests/movies";
  fs::create_directories(movies);
  make(movies, "hour-flac.mkv",
       {"-f", "lavfi", "-i", "color=size=16x16:rate=1:duration=3600", "-f", "lavfi", "-i",
        "anullsrc=sample_rate=8000:channel_layout=mono:duration=3600", "-c:v", "mpeg4", "-c:a",
        "flac"});
  test::FrozenClock clock;
  test::SoundTest sound(clock);
  sound.configure("[audio]\noutput = " + sound.filePcm() + "\n[video]\noutput = none\n");
  test::expectThreadsEndingAPlayOnARealOutput(
      sound, "open \"" + (movies / "hour-flac.mkv").string() + "\" alias v", "v",
      (movies / "hour-flac.mkv").string());
}

// An output that cannot take the frames fails the play, saying why; nothing
// plays, and nothing waits on a FIFO.
TEST_F(Digitalvideo, AnOutputThatCannotTakeTheFramesFailsThePlay) {
  ASSERT_EQ(::unsetenv("DISPLAY"), 0);
  ASSERT_EQ(::unsetenv("WAYLAND_DISPLAY"), 0);
  const fs::path fifo = sound_.dir() / "frames.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string d = sound_.dir().string();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"window", "No display (DISPLAY, WAYLAND_DISPLAY) for a window to show the movie."},
      {"file:" + d, "Cannot write the frames to " + d + ": Is a directory."},
      {"file:" + fifo.string(),
       "Cannot write the frames to " + fifo.string() + ": No such device or address."},
      {"file:" + d + "/no/such.y4m",
       "Cannot write the frames to " + d + "/no/such.y4m: No such file or directory."},
  };
  for (const auto& [output, text] : cases) {
    SCOPED_TRACE(output);
    configure(output);
    ASSERT_EQ(open("h264-pcm.mkv"), "1");
    EXPECT_EQ(sound_.send("play v wait"), fails(Err::CannotOpenOutput));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenOutput)), text);
    EXPECT_EQ(sound_.send("status v mode"), "stopped");
    EXPECT_EQ(sound_.send("close v"), "");
  }
}

// Frames written to a file the process has open would destroy it: the movie
// itself by its name or a link, or a file another device holds, open or read
// by name as it plays (a sound file, a disc image and its tracks, a MIDI
// file). The play is refused, naming both, before the file is emptied.
TEST_F(Digitalvideo, AFrameOutputThatWouldWriteOverAnOpenFileIsRefused) {
  const fs::path dir = sound_.dir();
  const fs::path own = dir / "movie.mkv";
  fs::copy_file(movie("h264-pcm.mkv"), own);
  test::writeSound(dir / "song.wav", test::testSamples(4410), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  test::writeSound(dir / "track.wav", test::testSamples(44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  support::writeFile(dir / "disc.cue",
                     "FILE \"track.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  const std::string track("\0\x90\x3C\x64\x83\x60\x80\x3C\x40\0\xFF\x2F\0", 13);
  support::writeFile(dir / "tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk" +
                                           std::string("\0\0\0\x0D", 4) + track);
  fs::create_symlink(own, dir / "link.y4m");
  fs::create_hard_link(own, dir / "hard.y4m");
  const std::vector<std::string> held{"movie.mkv", "song.wav", "track.wav", "disc.cue", "tune.mid"};
  std::map<std::string, std::string> before;
  for (const std::string& file : held) before[file] = support::readFile(dir / file);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"movie.mkv", "movie.mkv"}, {"link.y4m", "movie.mkv"},  {"hard.y4m", "movie.mkv"},
      {"song.wav", "song.wav"},   {"track.wav", "track.wav"}, {"disc.cue", "disc.cue"},
      {"tune.mid", "tune.mid"},
  };
  for (const auto& [target, open] : cases) {
    SCOPED_TRACE(target);
    configure("file:" + (dir / target).string());
    const std::vector<std::string> opens{"song.wav\" alias s", "disc.cue\" alias d",
                                         "tune.mid\" alias m", "movie.mkv\" alias v wait"};
    for (size_t i = 0; i < opens.size(); ++i) {
      ASSERT_EQ(sound_.send("open \"" + dir.string() + "/" + opens[i]), std::to_string(i + 1));
    }
    EXPECT_EQ(sound_.send("play v wait"), fails(Err::CannotOpenOutput));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenOutput)),
              "Cannot write the frames to " + (dir / target).string() +
                  ": the process has it open as " + (dir / open).string() + ".");
    EXPECT_EQ(sound_.send("status v mode"), "stopped");
    EXPECT_EQ(sound_.send("close all"), "");
    for (const std::string& file : held) {
      EXPECT_TRUE(support::readFile(dir / file) == before[file]) << file << " changed";
    }
  }
}

// Moved on by the presenter's sleeps alone, of which the first lasts half a
// second longer, as on a machine busy elsewhere.
class OversleptClock final : public Clock {
 public:
  uint64_t nowMicros() override { return now_; }
  void sleepMicros(uint64_t micros) override { now_ += micros + lag_.exchange(0); }

 private:
  std::atomic<uint64_t> now_{1'000'000};
  std::atomic<uint64_t> lag_{500'000};
};

// The numbers of the frames presented.
class FrameRecord final : public FrameOutput {
 public:
  FrameRecord(const VideoTrack& track, bool keepsAll) : track_(track), keepsAll_(keepsAll) {}
  Err present(const AVFrame& frame, std::string&) override {
    shown.push_back(track_.indexOf(&frame));
    return Err::Ok;
  }
  bool keepsEveryFrame() const override { return keepsAll_; }
  std::vector<int64_t> shown;

 private:
  const VideoTrack& track_;
  bool keepsAll_;
};

class SilentSource final : public SampleSource {
 public:
  PcmFormat format() const override { return {48000, 1}; }
  uint64_t frames() const override { return 96000; }
  bool read(uint64_t, std::span<int16_t> out, std::string&) override {
    std::fill(out.begin(), out.end(), int16_t{0});
    return true;
  }
};

// After the half second overslept at frame 1 (due at 40 ms), frames 1 to 11
// are more than a frame's time (40 ms) late and dropped, frame 12 (due at
// 480 ms, shown at 510 ms) is not; a record of every frame drops none. The
// count is of the play in progress or the last one.
TEST(DigitalvideoPresenter, DropsAndCountsFramesLateByMoreThanAFrameUnlessTheOutputKeepsAll) {
  const fs::path movie = support::buildDir() / "tests/movies/h264-pcm.mkv";
  makeMovie(movie.parent_path(), movies().front());
  std::vector<int64_t> all(50);
  std::iota(all.begin(), all.end(), 0);
  std::vector<int64_t> onTime{0};
  onTime.insert(onTime.end(), all.begin() + 12, all.end());
  struct Case {
    bool keepsAll;
    std::vector<int64_t> shown;
    uint64_t dropped;
  };
  for (const Case& c : std::vector<Case>{{false, onTime, 11}, {true, all, 0}}) {
    SCOPED_TRACE(c.keepsAll);
    std::string why;
    const std::shared_ptr<const Ffmpeg> ff = loadFfmpeg(why);
    ASSERT_TRUE(ff) << why;
    Failure failure;
    const std::unique_ptr<VideoTrack> track = VideoTrack::open(ff, movie.string(), failure);
    ASSERT_TRUE(track) << failure.detail;
    OversleptClock clock;
    const std::shared_ptr<Player> player =
        makePlayer(kSilentOutput, std::make_shared<SilentSource>(), clock);
    const MovieClock timing{track->info().rate, 48000};
    FrameRecord record(*track, c.keepsAll);
    Presenter presenter(*track, *player, clock, timing);
    std::string detail;
    ASSERT_EQ(player->play(0, timing.sampleOf(50), detail), Err::Ok);
    presenter.start(0, 50, &record);
    EXPECT_EQ(presenter.wait(detail), Err::Ok) << detail;
    EXPECT_EQ(record.shown, c.shown);
    EXPECT_EQ(presenter.dropped(), c.dropped);
    // The count is the play's: played again, on time, none.
    ASSERT_EQ(player->play(0, timing.sampleOf(50), detail), Err::Ok);
    presenter.start(0, 50, &record);
    EXPECT_EQ(presenter.wait(detail), Err::Ok) << detail;
    EXPECT_EQ(presenter.dropped(), 0u);
    presenter.close();
  }
}

// Moved on by the presenter's sleeps; the waiting test thread's sleeps move
// it at most one frame time (of 25 fps) past where the presenter last looked,
// so that no frame is ever late, and the play's end is still reached.
class PresenterPacedClock final : public Clock {
 public:
  uint64_t nowMicros() override {
    std::lock_guard lock(mutex_);
    if (std::this_thread::get_id() != waiter_) woke_ = now_;
    return now_;
  }
  void sleepMicros(uint64_t micros) override {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() != waiter_) {
      now_ += micros;
      woke_ = now_;
      moved_.notify_all();
      return;
    }
    const uint64_t limit = woke_ + 40'000;
    if (now_ < limit) {
      now_ = std::min(now_ + micros, limit);
      return;
    }
    moved_.wait_for(lock, std::chrono::milliseconds(1));
  }

 private:
  const std::thread::id waiter_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable moved_;
  uint64_t now_ = 1'000'000;
  uint64_t woke_ = 1'000'000;
};

// The window, through SDL's offscreen driver.
class DigitalvideoWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { makeMovie(movie().parent_path(), movies().front()); }
  void SetUp() override {
    ASSERT_EQ(::setenv("DISPLAY", ":window-test", 1), 0);
    ASSERT_EQ(::setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    // Drawn by SDL itself: the GL driver that it would load through EGL
    // otherwise unloads before the leak check can name what it keeps.
    ASSERT_EQ(::setenv("SDL_RENDER_DRIVER", "software", 1), 0);
    ASSERT_EQ(::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1), 0);
    // Silent sound, whose clock the presenter paces: no frame is late.
    sound_.configure("[audio]\noutput = none\n");
  }
  std::string open() { return sound_.send("open \"" + movie().string() + "\" alias v wait"); }
  static fs::path movie() { return support::buildDir() / "tests/movies/h264-pcm.mkv"; }

  PresenterPacedClock clock_;
  test::SoundTest sound_{clock_};
};

// The default output with a display: plays shown, the window placed, shown,
// hidden and captioned as asked, before and after it exists.
TEST_F(DigitalvideoWindow, PlaysAndDoesWhatTheCommandsAsk) {
  ASSERT_EQ(open(), "1");
  const std::vector<std::pair<std::string, std::string>> steps{
      {"where v source", "0 0 64 48"},
      {"where v destination", "0 0 64 48"},  // no window yet
      {"window v text \"A caption\"", ""},
      {"put v destination at 10 20 128 96", ""},
      {"where v destination", "0 0 64 48"},
      {"play v wait", ""},
      {"status v position", "2000"},
      {"where v destination", "10 20 128 96"},
      {"put v destination at -5 7 320 200", ""},
      {"where v destination", "-5 7 320 200"},
      {"window v state hide", ""},
      {"window v state show", ""},
      {"window v text \"Another\"", ""},
      {"where v source", "0 0 64 48"},
      {"play v from 1000 to 1400 wait", ""},
      {"status v position", "1400"},
      {"where v destination", "-5 7 320 200"},
      {"close v", ""},
  };
  for (const auto& [command, reply] : steps) EXPECT_EQ(sound_.send(command), reply) << command;
}

// ALSA's null PCM, which the hint for a machine without sound names, takes
// sound at once: the pictures still keep time. Sound that ran ahead would
// leave nearly all 50 frames late; the sound's thread and the presenter's
// each move this clock as they sleep, so a presenter kept off the CPU by a
// loaded machine may find one late, as on a real clock.
TEST_F(DigitalvideoWindow, SoundToTheNullOutputKeepsThePicturesOnTime) {
  sound_.configure("[audio]\noutput = null\n");
  ASSERT_EQ(open(), "1");
  EXPECT_EQ(sound_.send("play v wait"), "");
  EXPECT_EQ(sound_.send("status v position"), "2000");
  EXPECT_LE(std::stoul(sound_.send("status v dropped frames")), 2u);
}

TEST_F(DigitalvideoWindow, RefusesBadPlacesAndAWindowTheDisplayRefuses) {
  ASSERT_EQ(open(), "1");
  struct Case {
    std::string command;
    Err error;
    std::string text;
  };
  const std::vector<Case> cases{
      {"put v destination at 0 0 0 48", Err::OutOfRange,
       "put destination at: the width 0 lies outside 1..16384."},
      {"put v destination at 0 0 64 16385", Err::OutOfRange,
       "put destination at: the height 16385 lies outside 1..16384."},
      {"put v destination at 40000 0 64 48", Err::OutOfRange,
       "put destination at: the x 40000 lies outside -32768..32768."},
      {"put v destination at 0 99999999999 64 48", Err::OutOfRange,
       "put destination at: the y 99999999999 lies outside -32768..32768."},
      {"put v destination at 0 0 6x4 48", Err::BadInteger,
       "put destination at: the width must be a whole number, not \"6x4\"."},
      {"put v destination at 1 2 3", Err::MissingParameter,
       "at needs four numbers: x, y, width and height."},
      {"put v at 1 2 3 4", Err::FlagsNotCompatible, "at goes only with destination."},
      {"put v destination", Err::MissingParameter, "put of digitalvideo needs one of: at."},
      {"where v source destination", Err::FlagsNotCompatible,
       "source and destination cannot go together."},
      {"window v state open", Err::BadConstant,
       "\"open\" is not a value of state; it takes show or hide."},
      {"window v", Err::MissingParameter, "window of digitalvideo needs one of: state or text."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sound_.send(c.command), fails(c.error)) << c.command;
    EXPECT_EQ(sound_.errorText(toCode(c.error)), c.text) << c.command;
  }
  EXPECT_EQ(sound_.send("where v destination"), "0 0 64 48");
  ASSERT_EQ(::setenv("SDL_VIDEODRIVER", "nonexistent", 1), 0);
  EXPECT_EQ(sound_.send("play v wait"), fails(Err::CannotOpenOutput));
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenOutput)),
            "No window (nonexistent not available): " + movie().string() + ".");
  EXPECT_EQ(sound_.send("status v mode"), "stopped");
  EXPECT_EQ(sound_.send("where v destination"), "0 0 64 48");
}

// Movies in windows at once, each presenter on its own thread: SDL's video
// calls all go to one thread, and each window keeps its own place, put
// before the window is made and while it shows. Repeated, since a race
// does not show each time.
TEST_F(DigitalvideoWindow, ShowsMoviesInWindowsFromManyThreadsAtOnce) {
  const std::vector<std::string> aliases{"a", "b", "c"};
  auto each = [&](const std::string& form, const std::string& reply) {
    for (size_t i = 0; i < aliases.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      std::string command = form;
      for (size_t at; (at = command.find('@')) != std::string::npos;)
        command.replace(at, 1, aliases[i]);
      for (size_t at; (at = command.find('#')) != std::string::npos;) command.replace(at, 1, n);
      std::string expected = reply;
      for (size_t at; (at = expected.find('#')) != std::string::npos;) expected.replace(at, 1, n);
      EXPECT_EQ(sound_.send(command), expected) << command;
    }
  };
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    each("open \"" + movie().string() + "\" alias @ shareable wait", "#");
    each("put @ destination at # 0 64 48", "");
    each("play @ from 0 to 400", "");
    each("play @ from 400 to 800 wait", "");
    // One at a time, so that no frame is late and each has its window.
    each("play @ from 0 to 120 wait", "");
    each("where @ destination", "# 0 64 48");
    each("play @ from 120", "");
    each("put @ destination at 0 # 32 24", "");
    each("play @ from 400 to 800 wait", "");
    each("where @ destination", "0 # 32 24");
    each("close @", "");
  }
}

}  // namespace
}  // namespace mdm
