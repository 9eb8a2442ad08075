/*
 * Makes sound files with known samples, reads recorded output back as numbers, and drives a
 * Manager through command strings. The sample makers give the same values at each call, so a test
 * can compare what was played with what was written. Two larger helpers start a play on one thread
 * and end it from another, checking that the waiting thread is released. SoundTest builds its
 * Manager on first use from the stored environment, so configure() drops an existing one and the
 * next command starts with the new settings.
 */
#include "sound_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

namespace mdm::test {

// The products wrap at 16 bits, which spreads the samples over the whole range, and odd positions
// get an offset. Sample 1 is 7919 + 12345 = 20264; sample 5 is 39595 + 12345 = 51940, which
// becomes -13596. A sample depends on its position alone, so a shorter run is the start of a
// longer one.
std::vector<int16_t> testSamples(uint64_t frames) {
  std::vector<int16_t> samples(frames * kChannels);
  for (uint64_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 7919 + (i % 2) * 12345));
  }
  return samples;
}

namespace {

// Writes interleaved `samples` as a sound file of `format` through the
// sf_writef_* call for their type.
template <class Sample>
void writeThrough(const std::filesystem::path& path, const std::vector<Sample>& samples, int format,
                  uint32_t rate, uint32_t channels,
                  sf_count_t (*writef)(SNDFILE*, const Sample*, sf_count_t)) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = static_cast<int>(channels);
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // ASSERT leaves just this helper; the calling test goes on without the file.
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  // A frame is one sample for each channel, and samples that do not fill a last frame are not
  // written.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  EXPECT_EQ(writef(file, samples.data(), frames), frames);
  sf_close(file);
}

}  // namespace

void writeSound(const std::filesystem::path& path, const std::vector<int16_t>& samples, int format,
                uint32_t rate, uint32_t channels) {
  writeThrough(path, samples, format, rate, channels, sf_writef_short);
}

void writeFloatWav(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
  std::vector<float> floats(samples.size());
  // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5. A float holds each of these values
  // exactly, so nothing is rounded.
  for (size_t i = 0; i < samples.size(); ++i) floats[i] = static_cast<float>(samples[i]) / 32768.0f;
  writeFloatWav(path, floats);
}

// Gives signed samples of `bits` bits, held in the low end of an int32_t. The arithmetic shift
// keeps the top bits of a 32-bit pattern together with its sign. bits must be 1 to 32, and frames
// must yield at least two samples, since the first two are overwritten.
std::vector<int32_t> wideSamples(uint64_t frames, uint32_t bits) {
  std::vector<int32_t> samples(frames * kChannels);
  const uint32_t shift = 32 - bits;
  for (uint64_t i = 0; i < samples.size(); ++i) {
    const auto u = static_cast<uint32_t>(i * 2654435761u + (i % 2) * 12345);
    samples[i] = static_cast<int32_t>(u) >> shift;
  }
  // Both ends of the range are always present: for 24 bits these are -8388608 and 8388607.
  samples[0] = static_cast<int32_t>(~uint32_t{0} << (bits - 1));  // the most negative
  samples[1] = static_cast<int32_t>((uint32_t{1} << (bits - 1)) - 1);
  return samples;
}

void writeWideSound(const std::filesystem::path& path, const std::vector<int32_t>& samples,
                    uint32_t bits, int format, uint32_t rate) {
  // libsndfile's int calls take samples that fill all 32 bits, so narrower ones are moved to the
  // top: the 24-bit 8388607 becomes 0x7FFFFF00.
  std::vector<int32_t> high(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    high[i] = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << (32 - bits));
  writeThrough(path, high, format, rate, kChannels, sf_writef_int);
}

void writeFloatWav(const std::filesystem::path& path, const std::vector<float>& samples) {
  writeThrough(path, samples, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, kChannels, sf_writef_float);
}

// Reads headerless little-endian samples of 1 to 4 bytes; an incomplete one at the end is dropped.
// Shifting up and back down copies the sign bit into the unused top: the bytes 00 00 80 give
// 0x00800000, then 0x80000000, then -8388608.
std::vector<int32_t> readRawInts(const std::filesystem::path& path, size_t bytes) {
  const std::string raw = support::readFile(path);
  std::vector<int32_t> samples(raw.size() / bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint32_t u = 0;
    for (size_t b = 0; b < bytes; ++b)
      u |= uint32_t{static_cast<uint8_t>(raw[i * bytes + b])} << (8 * b);
    const uint32_t shift = 32 - 8 * static_cast<uint32_t>(bytes);
    samples[i] = static_cast<int32_t>(u << shift) >> shift;
  }
  return samples;
}

std::vector<float> readRawFloats(const std::filesystem::path& path) {
  const std::string raw = support::readFile(path);
  std::vector<float> samples(raw.size() / sizeof(float));
  // Copies by the rounded-down sample count, so stray bytes at the end do not overrun the vector.
  // The bytes are taken in the machine's own order.
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

std::vector<int16_t> decodeSound(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty result returned.
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return {};
  }
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

std::vector<int16_t> readRaw(const std::filesystem::path& path) {
  const std::string bytes = support::readFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
    // Low byte first: FF 7F gives 32767 and 00 80 gives -32768.
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
  }
  return samples;
}

void expectOtherThreadsAnsweredAndEndingTheWait(SoundTest& sound, FrozenClock& clock,
                                                const std::string& open, const std::string& alias,
                                                int32_t masterVolume) {
  for (const std::string verb : {"stop ", "close ", "seek ", "pause "}) {
    const std::string end = verb + alias + (verb == "seek " ? " to start" : "");
    SCOPED_TRACE(end);
    // Stands before the thread starts, because returning with a thread not yet joined would end
    // the process.
    ASSERT_EQ(sound.send(open), "1");
    // Set to 0 before the play, so that leaving the loop below means a sleep on the clock has
    // happened since and the play has reached its wait.
    clock.sleeps = 0;
    // Tells a play that never returned from one that returned an empty reply. It is read only
    // after the join, so it needs no lock.
    std::string waited = "pending";
    std::thread waiter([&] { waited = sound.send("play " + alias + " wait"); });
    while (clock.sleeps == 0) std::this_thread::yield();
    EXPECT_EQ(sound.send("status " + alias + " mode"), "playing");
    int32_t volume = -1;
    EXPECT_EQ(sound.manager().querySysValue(MSV_MASTERVOLUME, &volume), 0u);
    EXPECT_EQ(volume, masterVolume);
    EXPECT_EQ(sound.send(end), "");
    waiter.join();
    EXPECT_EQ(waited, "");
    // Clears the alias for the next round, which opens it again. After the "close " round it is
    // already gone, so the reply is not checked.
    sound.send("close " + alias);
  }
}

void writeLongSilence(const std::filesystem::path& path, uint32_t hours) {
  // The size must fit 32 bits together with the header, which limits hours. At 44100 frames a
  // second in stereo, 6 hours would be 3810240000 bytes and fit, while 7 would not.
  const uint32_t data = hours * 3600 * kRate * kChannels * 2;
  // The four dots hold the place of the RIFF size, which is filled in once the header's length is
  // known.
  std::string head = "RIFF....WAVEfmt ";
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) head += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  le(16, 4);
  le(1, 2);  // PCM
  le(kChannels, 2);
  le(kRate, 4);
  le(kRate * kChannels * 2, 4);
  le(kChannels * 2, 2);
  le(16, 2);
  head += "data";
  le(data, 4);
  // The RIFF size leaves out its own first 8 bytes: the header has 44, so the field is data + 36.
  const uint32_t riff = static_cast<uint32_t>(head.size()) - 8 + data;
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
  support::writeFile(path, head);
  // Growing the file fills it with zero bytes, which are silence in 16-bit PCM, without writing
  // hours of data.
  std::filesystem::resize_file(path, head.size() + data);
}

namespace {

// The notices a handler heard, as "DEVICE COMMAND RESULT".
class Notices {
 public:
  // A plain static function, so the object comes in through context. The texts are copied into
  // strings under the lock, as take() may run on another thread.
  static void hear(const MDM_NOTIFICATION* n, void* context) {
    auto& self = *static_cast<Notices*>(context);
    const std::string result = n->ulResult == MDM_NOTIFY_ABORTED      ? "aborted"
                               : n->ulResult == MDM_NOTIFY_SUCCESSFUL ? "successful"
                                                                      : std::to_string(n->ulResult);
    std::lock_guard lock(self.mutex_);
    self.heard_.push_back(std::string(n->pszDevice) + " " + n->pszCommand + " " + result);
    self.changed_.notify_all();
  }
  // What was heard, once `count` notices were or a long while passed.
  std::vector<std::string> take(size_t count) {
    // With a count of 0 this returns at once, with whatever has been heard so far, so an
    // unexpected notice shows up as a difference. Emptying the list under the same lock lets the
    // next case start clean.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return heard_.size() >= count; });
    return std::exchange(heard_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> heard_;
};

// Whether the process has `path` open.
bool holdsOpen(const std::filesystem::path& path) {
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A descriptor may be closed during the walk; the error code keeps that from throwing, and the
    // empty path it leaves matches nothing. Paths are compared as text, so path must be absolute
    // and free of links.
    if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
  }
  return false;
}

}  // namespace

void expectThreadsEndingAPlayOnARealOutput(SoundTest& sound, const std::string& open,
                                           const std::string& alias, const std::string& file) {
  Notices notices;
  sound.manager().setNotifyHandler(&Notices::hear, &notices);
  const struct {
    std::string play;  // after "play ALIAS"
    std::string end;   // ALIAS for the device
    std::vector<std::string> heard;
  } cases[]{
      {"wait", "stop ALIAS", {}},
      {"wait", "pause ALIAS", {}},
      {"wait", "seek ALIAS to start", {}},
      {"wait", "close ALIAS", {}},
      {"wait", "close all", {}},
      {"notify", "close ALIAS", {"ALIAS play aborted"}},
      {"notify", "close all", {"ALIAS play aborted"}},
      {"wait notify", "close ALIAS", {"ALIAS play aborted"}},
      {"wait", "load ALIAS FILE", {}},
      {"notify", "load ALIAS FILE", {"ALIAS play aborted"}},
  };
  // Fills in the placeholders of the table. The alias must not itself contain ALIAS, or the loop
  // would never end. FILE is replaced once and put in quotes, so that a path with blanks stays one
  // word.
  auto named = [&](std::string text) {
    for (size_t at; (at = text.find("ALIAS")) != std::string::npos;) text.replace(at, 5, alias);
    if (const size_t at = text.find("FILE"); at != std::string::npos)
      text.replace(at, 4, "\"" + file + "\"");
    return text;
  };
  for (const auto& c : cases) {
    // The load cases need a second sound to load and are left out when the caller has none.
    if (file.empty() && c.end.starts_with("load")) continue;
    const std::string end = named(c.end);
    SCOPED_TRACE("play " + c.play + ", then " + end);
    ASSERT_EQ(sound.send(open), "1");
    std::string waited = "pending";
    std::thread player([&] { waited = sound.send("play " + alias + " " + c.play); });
    // The play has begun once the device says so; it lasts for hours.
    while (sound.send("status " + alias + " mode") != "playing") std::this_thread::yield();
    EXPECT_EQ(sound.send(end), "");
    // Nothing plays on for a device that is gone.
    if (!c.end.starts_with("stop") && !c.end.starts_with("pause") && !c.end.starts_with("seek")) {
      // Stop, pause and seek leave the device open, so the output file is checked just for the
      // commands that close or replace it.
      EXPECT_FALSE(holdsOpen(sound.capture()));
    }
    player.join();
    EXPECT_EQ(waited, "");
    std::vector<std::string> heard;
    for (const auto& line : c.heard) heard.push_back(named(line));
    EXPECT_EQ(notices.take(heard.size()), heard);
    sound.send("close " + alias);
  }
  sound.manager().setNotifyHandler(nullptr, nullptr);
}

void SoundTest::configure(const std::string& ini) {
  // Dropped first, so that no Manager outlives the settings it was built from. ini_ is a member
  // because env_ keeps a pointer into it.
  manager_.reset();
  ini_ = (dir_.path() / "mmpm2.ini").string();
  support::writeFile(ini_, ini);
  env_.mmpm2Ini = ini_.c_str();
  env_.home = "/home/me";
}

Manager& SoundTest::manager() {
  if (!manager_) {
    manager_ = std::make_unique<Manager>(env_, clock_);
    manager_->drivers().add(types_);
    manager_->drivers().add(deviceTypes());
  }
  return *manager_;
}

// Gives the reply, or "error N" for a nonzero result. An empty string thus means success with
// nothing to say.
std::string SoundTest::send(const std::string& command) {
  char reply[128] = "";
  const uint32_t rc = manager().sendString(command.c_str(), reply, sizeof reply);
  if (rc != 0) return "error " + std::to_string(rc);
  return reply;
}

std::string SoundTest::errorText(uint32_t code) {
  char text[128];
  return manager().errorString(code, text, sizeof text) == 0 ? text : "none";
}

// The quotes keep blanks and commas in the path from splitting the PCM name. The raw format has no
// header, which is what the readRaw helpers expect.
std::string SoundTest::filePcm() const { return "file:'" + capture().string() + "',raw"; }

}  // namespace mdm::test
