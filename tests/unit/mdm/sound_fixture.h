// Sound for the tests: files written at test time with known samples, and a
// manager whose output is ALSA's file PCM, so that what it played can be read
// back byte for byte without a sound card.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "device.h"
#include "language/errors.h"
#include "manager.h"
#include "process.hpp"

namespace mdm::test {

inline constexpr uint32_t kRate = 44100;
inline constexpr uint32_t kChannels = 2;

// The reply of a command that fails with `e`.
inline std::string fails(Err e) { return "error " + std::to_string(toCode(e)); }

// Interleaved stereo frames that differ everywhere, in channel and in time,
// so that any frame out of place shows; the full 16-bit range is used.
std::vector<int16_t> testSamples(uint64_t frames);

// Writes `samples` as a file of libsndfile's `format` (SF_FORMAT_*).
void writeSound(const std::filesystem::path& path, const std::vector<int16_t>& samples, int format,
                uint32_t rate = kRate, uint32_t channels = kChannels);

// Writes `samples` as a WAV file of 32-bit floats, full scale 1.0 = 32768.
void writeFloatWav(const std::filesystem::path& path, const std::vector<int16_t>& samples);

// Interleaved stereo samples of `bits` bits (24 or 32) that differ
// everywhere and reach both ends of the range.
std::vector<int32_t> wideSamples(uint64_t frames, uint32_t bits);

// Writes `samples` of `bits` bits as a file of libsndfile's `format`.
void writeWideSound(const std::filesystem::path& path, const std::vector<int32_t>& samples,
                    uint32_t bits, int format, uint32_t rate = kRate);

// Writes `samples` as a stereo WAV file of 32-bit floats.
void writeFloatWav(const std::filesystem::path& path, const std::vector<float>& samples);

// All frames of a file as libsndfile decodes them, 16-bit.
std::vector<int16_t> decodeSound(const std::filesystem::path& path);

// The samples of a raw 16-bit little-endian capture.
std::vector<int16_t> readRaw(const std::filesystem::path& path);
// The samples of a raw little-endian capture of `bytes`-byte integers (3 or
// 4), sign-extended; of floats.
std::vector<int32_t> readRawInts(const std::filesystem::path& path, size_t bytes);
std::vector<float> readRawFloats(const std::filesystem::path& path);

// Time stands still, so a play waited on ends only when someone ends it.
class FrozenClock final : public Clock {
 public:
  uint64_t nowMicros() override { return 1'000'000; }
  void sleepMicros(uint64_t) override {
    ++sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<int> sleeps{0};
};

// A manager whose configuration is `ini`, with the fixture's clock.
class SoundTest {
 public:
  explicit SoundTest(Clock& clock) : clock_(clock) {}

  void configure(const std::string& ini);
  // Types the manager finds before the drivers' own (stand-ins of a driver's).
  void addTypes(std::span<const DeviceType> types) { types_ = types; }
  Manager& manager();
  // The reply, or "error N" for a failed command.
  std::string send(const std::string& command);
  std::string errorText(uint32_t code);
  // The ALSA PCM string that captures into `capture()`.
  std::string filePcm() const;
  std::filesystem::path capture() const { return dir_.path() / "out.raw"; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  support::TempDir dir_;
  Clock& clock_;
  std::string ini_;
  Environment env_;
  std::span<const DeviceType> types_;
  std::unique_ptr<Manager> manager_;
};

// Opens a device with `open` (its alias `alias`) on `sound`, whose clock is
// `clock` and whose output is silent, and waits on its play in a thread of
// its own, once for each of stop, close, seek and pause sent from here. While
// the play is waited on, its mode and the master volume (`masterVolume`)
// are answered; each of those ends the wait, without an error.
void expectOtherThreadsAnsweredAndEndingTheWait(SoundTest& sound, FrozenClock& clock,
                                                const std::string& open, const std::string& alias,
                                                int32_t masterVolume);

// A WAV file of `hours` of CD-quality silence, written as a hole: its play
// lasts many seconds even to ALSA's file PCM, the file costs nothing.
void writeLongSilence(const std::filesystem::path& path, uint32_t hours);

// Opens a device with `open` (its alias `alias`) on a sound that plays far
// longer than the test, to the file PCM of filePcm(), and ends a play of it
// from another thread with each command that ends a play (close and close
// all among them, which end the device under the play, and a load of
// `file`, which replaces it), the play waited on, watched for its notice, or
// both. Each wait ends without an error, the notice says aborted, the output
// of a device that a close or load ended is closed as that command returns,
// and nothing the device freed is touched after (the sanitizer build shows
// it). No load without a file.
void expectThreadsEndingAPlayOnARealOutput(SoundTest& sound, const std::string& open,
                                           const std::string& alias, const std::string& file = {});

}  // namespace mdm::test
