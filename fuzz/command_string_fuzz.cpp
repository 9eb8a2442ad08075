// The command-string interpreter against the example disc image, made once
// in a fresh folder. Each input is a script run on a fresh manager, one
// command per line; the first byte of a line picks the reply buffer (its low
// three bits: '0' 128 bytes, '1' 0, '2' 1, '3' 2, '4' 9, '5' 40, '6' 4096,
// '7' a null buffer of 128), the rest is the command, with @DIR@ standing
// for the image's folder.
//
// The manager gets a clock that moves 1.5 s per command and jumps ahead when
// slept on, so "play ... wait" returns at once and positions still move; the
// ABI entry points would wait in real time on one manager for the process.
//
// [drives] leads C: to the folder, which holds names in more than one case
// (Sub/Tone.wav; twice/a.wav and twice/A.wav), so that drive letters,
// backslashes and the matching of case run on real folders.
//
// Sound stays silent: the output is "none" and the input a PCM that does not
// exist, so nothing waits on a sound card or records without end. A line
// that holds "save" is not sent: it would write wherever the input says.
//
// Every call: nothing written past the length given, the reply NUL-terminated
// within it on success, nothing written on error, and every error code has a
// text, cut and NUL-terminated in any buffer.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "language/errors.h"
#include "manager.h"
#include "scratch_folder.h"

namespace {

using namespace mdm;

constexpr char kUnwritten = '\xA5';
constexpr size_t kGuard = 16;
constexpr uint32_t kLengths[] = {128, 0, 1, 2, 9, 40, 4096, 128};
constexpr size_t kNullReply = 7;

std::string folder;
std::string ini;

class ScriptClock final : public Clock {
 public:
  uint64_t nowMicros() override { return now_; }
  void sleepMicros(uint64_t micros) override { now_ += micros; }
  void tick() { now_ += 1'500'000; }

 private:
  uint64_t now_ = 1'000'000;
};

std::string withFolder(std::string_view line) {
  std::string out;
  for (size_t at = 0; at < line.size();) {
    if (line.compare(at, 5, "@DIR@") == 0) {
      out += folder;
      at += 5;
    } else {
      out += line[at++];
    }
  }
  return out;
}

bool untouched(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != kUnwritten) return false;
  }
  return true;
}

void checkErrorText(Manager& manager, uint32_t code) {
  if (errorText(static_cast<Err>(code)).empty()) std::abort();  // a code outside the table
  for (uint32_t length : {128u, 1u, 2u, 9u}) {
    std::vector<char> text(length + kGuard, kUnwritten);
    if (manager.errorString(code, text.data(), length) != 0) std::abort();
    const void* nul = std::memchr(text.data(), '\0', length);
    if (nul == nullptr || !untouched(text.data() + length, kGuard)) std::abort();
    if (length == 128 && nul == text.data()) std::abort();  // an empty text
  }
}

bool savesAFile(std::string_view line) {
  for (size_t at = 0; at + 4 <= line.size(); ++at) {
    if ((line[at] | 0x20) == 's' && (line[at + 1] | 0x20) == 'a' && (line[at + 2] | 0x20) == 'v' &&
        (line[at + 3] | 0x20) == 'e') {
      return true;
    }
  }
  return false;
}

void send(Manager& manager, std::string_view line) {
  if (savesAFile(line)) return;
  const size_t choice = line.empty() ? 0 : static_cast<uint8_t>(line[0]) & 7;
  if (!line.empty()) line.remove_prefix(1);
  const uint32_t length = kLengths[choice];

  // A command longer than the manager reads goes in without its NUL, in a
  // buffer of its own size, so that reading past the limit would show.
  std::string command = withFolder(line);
  std::vector<char> commandBuffer(command.begin(), command.end());
  if (command.size() <= 4096) commandBuffer.push_back('\0');

  std::vector<char> reply(length + kGuard, kUnwritten);
  char* replyPointer = choice == kNullReply ? nullptr : reply.data();
  const uint32_t rc = manager.sendString(commandBuffer.data(), replyPointer, length);
  if (!untouched(reply.data() + length, kGuard)) std::abort();
  if (rc != 0) {
    if (!untouched(reply.data(), length)) std::abort();
    checkErrorText(manager, rc);
    return;
  }
  if (replyPointer == nullptr || length == 0) {
    if (!untouched(reply.data(), length)) std::abort();
    return;
  }
  const char* nul = static_cast<const char*>(std::memchr(reply.data(), '\0', length));
  if (nul == nullptr) std::abort();
  if (!untouched(nul + 1, reply.data() + length - nul - 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fuzz::scratchFolder();
  const std::string script = std::string(MMPM_SOURCE_DIR) + "/examples/make-disc-image.sh";
  for (const char* option : {"", "--toc"}) {
    const std::string make = "bash '" + script + "' " + option + " '" + folder + "' >/dev/null";
    if (std::system(make.c_str()) != 0) std::abort();
  }
  const std::string tone = "sox -n -r 8000 -c 1 -b 16 '" + folder + "/tone.wav' synth 0.5 sine 440";
  if (std::system(tone.c_str()) != 0) std::abort();
  const std::string cases = "mkdir -p '" + folder + "/Sub' '" + folder + "/twice' && cp '" +
                            folder + "/tone.wav' '" + folder + "/Sub/Tone.wav' && cp '" + folder +
                            "/tone.wav' '" + folder + "/twice/a.wav' && cp '" + folder +
                            "/tone.wav' '" + folder + "/twice/A.wav'";
  if (std::system(cases.c_str()) != 0) std::abort();
  ini = folder + "/mmpm2.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  if (f == nullptr) std::abort();
  std::fputs(
      "[cdaudio]\ndevice = tour.cue\n[audio]\noutput = none\ninput = fuzz-no-input\n"
      "[sysvalues]\nmastervolume = 80\n[drives]\nc = .\n",
      f);
  std::fclose(f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Environment env;
  env.mmpm2Ini = ini.c_str();
  env.home = "/home/me";
  ScriptClock clock;
  Manager manager(env, clock);
  manager.drivers().add(deviceTypes());
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    send(manager, text.substr(0, feed));
    clock.tick();
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return 0;
}
