/*
 * Finds the configuration file, reads it through inih and checks its keys into a Config.
 * loadConfig picks the path and falls back to defaults where there is none; parseConfigFile runs
 * inih with one ParseState serving both as the stream of readLine and as the user data of
 * handleKey. That shared state carries the line number from the reader to the handler, and the
 * first problem from either back to parseConfigFile, which turns it into a BadConfiguration result
 * with a sentence for the user.
 */
#include "config.h"

#include <ini.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text.h"

namespace mdm {
namespace {

enum class Key : uint8_t {
  Device,
  AudioOutput,
  AudioInput,
  ClosedCaption,
  MasterVolume,
  Headphones,
  Speakers,
  WorkPath,
  SysQosValue,
  SysQosErrorFlag,
};

struct KeyDef {
  std::string_view section;
  std::string_view name;
  Key key;
  int32_t min = 0;
  int32_t max = 0;
};

// The ranges count only for number keys; the text keys return from handleKey before their 0 and 0
// are looked at. ParseState::seen is indexed like this array.
constexpr std::array kKeys{
    KeyDef{"cdaudio", "device", Key::Device},
    KeyDef{"audio", "output", Key::AudioOutput},
    KeyDef{"audio", "input", Key::AudioInput},
    KeyDef{"sysvalues", "closedcaption", Key::ClosedCaption, 0, 1},
    KeyDef{"sysvalues", "mastervolume", Key::MasterVolume, 0, 100},
    KeyDef{"sysvalues", "headphones", Key::Headphones, 0, 1},
    KeyDef{"sysvalues", "speakers", Key::Speakers, 0, 1},
    KeyDef{"sysvalues", "workpath", Key::WorkPath},
    KeyDef{"sysvalues", "sysqosvalue", Key::SysQosValue, 0, INT32_MAX},
    KeyDef{"sysvalues", "sysqoserrorflag", Key::SysQosErrorFlag, 0, INT32_MAX},
};

// An empty environment variable counts as one that is not set.
bool set(const char* s) { return s != nullptr && *s != '\0'; }
bool absolute(const char* s) { return set(s) && s[0] == '/'; }

// Tests existence, not access: a file that cannot be read is still picked, and parseConfigFile
// then reports it instead of the search quietly passing on.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// /etc/mmpm2.ini gives /etc, mmpm2.ini gives a dot, and /mmpm2.ini gives /, where cutting at the
// slash would leave nothing.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Optional minus sign and up to ten digits, so the value fits 64 bits.
bool parseSigned(std::string_view s, int64_t& out) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // A lone minus sign is empty by now and is refused along with the empty text.
  if (s.empty() || s.size() > 10) return false;
  int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

// inih's line buffer: longer lines cannot be read whole.
constexpr int kMaxLine = INI_MAX_LINE - 2;

struct ParseState {
  FILE* file = nullptr;
  std::string path;
  int line = 0;
  int readErrno = 0;
  int problemLine = 0;
  std::string problem;
  std::array<bool, kKeys.size()> seen{};
  Config* config = nullptr;

  void report(std::string text) {
    if (problemLine != 0) return;
    problemLine = line;
    problem = std::move(text);
  }
};

// An fgets that counts lines, so the handler knows where it is, and that
// stops at a line inih would split. It reads byte by byte because fgets
// cannot tell a NUL byte in a line from the line's end.
char* readLine(char* buffer, int size, void* stream) {
  auto& s = *static_cast<ParseState*>(stream);
  int length = 0;
  while (length < size - 1) {
    const int c = std::getc(s.file);
    if (c == EOF) break;
    // Counted at a line's first byte, so the end of the file adds no line, and a problem found
    // further along the line already has its number.
    if (length == 0) ++s.line;
    if (c == '\0') {
      s.report("the line holds a NUL byte; the file is not text");
      return nullptr;
    }
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Checked before the length, so that the start of a line cut short by a read error is not parsed
  // as a whole line.
  if (std::ferror(s.file)) {
    s.readErrno = errno;
    return nullptr;
  }
  if (length == 0) return nullptr;
  buffer[length] = '\0';
  // The buffer is full without a newline, which in 200 bytes means 199 characters. One byte more
  // tells a last line that just fits from one that goes on.
  if (buffer[length - 1] != '\n' && length == size - 1) {
    const int next = std::getc(s.file);
    if (next != EOF) {
      s.report("the line is longer than " + std::to_string(kMaxLine) + " characters");
      return nullptr;
    }
  }
  return buffer;
}

int handleKey(void* user, const char* sectionText, const char* nameText, const char* valueText) {
  auto& s = *static_cast<ParseState*>(user);
  const std::string_view section = sectionText;
  const std::string_view name = nameText;
  const std::string_view value = valueText;
  if (section.empty()) {
    s.report("key '" + std::string(name) + "' comes before any [section]");
    return 0;
  }
  bool sectionKnown = false;
  const KeyDef* def = nullptr;
  size_t index = 0;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (!iequals(kKeys[i].section, section)) continue;
    sectionKnown = true;
    if (iequals(kKeys[i].name, name)) {
      def = &kKeys[i];
      index = i;
    }
  }
  if (!sectionKnown) {
    s.report("unknown section [" + std::string(section) + "]");
    return 0;
  }
  if (def == nullptr) {
    s.report("unknown key '" + std::string(name) + "' in section [" + std::string(section) + "]");
    return 0;
  }
  // Names compare without case, so Device after device is a repeat too.
  if (s.seen[index]) {
    s.report("key '" + std::string(def->name) + "' is given more than once");
    return 0;
  }
  s.seen[index] = true;

  Config& c = *s.config;
  switch (def->key) {
    case Key::Device:
      // Empty is the default drive, which this file does not name.
      if (value.empty()) {
        c.cdDevice.clear();
        c.cdDeviceText.clear();
        c.cdDeviceLine = 0;
        return 1;
      }
      // A relative name counts from the configuration file's folder, not the working directory:
      // disc.cue in /etc/mmpm2/mmpm2.ini becomes /etc/mmpm2/disc.cue.
      c.cdDevice =
          value.front() == '/' ? std::string(value) : folderOf(s.path) + "/" + std::string(value);
      c.cdDeviceText = value;
      c.cdDeviceLine = s.line;
      return 1;
    case Key::AudioOutput:
    case Key::AudioInput:
      // Empty keeps the default PCM.
      (def->key == Key::AudioOutput ? c.audioOutput : c.audioInput) =
          value.empty() ? "default" : std::string(value);
      return 1;
    case Key::WorkPath:
      if (value.size() > kWorkPathMax) {
        s.report("workpath is longer than " + std::to_string(kWorkPathMax) + " characters");
        return 0;
      }
      c.sys.workPath = value;
      return 1;
    default:
      break;
  }
  int64_t number = 0;
  if (!parseSigned(value, number)) {
    s.report(std::string(def->name) + " must be a whole number, not '" + std::string(value) + "'");
    return 0;
  }
  // Compared in 64 bits before the cast, so 2147483648 is refused here and never narrowed to 32
  // bits.
  if (number < def->min || number > def->max) {
    s.report(std::string(def->name) + " must be between " + std::to_string(def->min) + " and " +
             std::to_string(def->max) + ", not " + std::string(value));
    return 0;
  }
  const auto v = static_cast<int32_t>(number);
  switch (def->key) {
    case Key::ClosedCaption:
      c.sys.closedCaption = v;
      break;
    case Key::MasterVolume:
      c.sys.masterVolume = v;
      break;
    case Key::Headphones:
      c.sys.headphones = v;
      break;
    case Key::Speakers:
      c.sys.speakers = v;
      break;
    case Key::SysQosValue:
      c.sys.sysQosValue = v;
      break;
    case Key::SysQosErrorFlag:
      c.sys.sysQosErrorFlag = v;
      break;
    default:
      break;
  }
  return 1;
}

// Texts of the error table are sentences; so are these.
ConfigResult failure(std::string detail) {
  ConfigResult r;
  r.error = Err::BadConfiguration;
  r.detail = std::move(detail) + ".";
  return r;
}

}  // namespace

// Borrows getenv's pointers, which a later change of the environment can invalidate.
Environment Environment::fromProcess() {
  Environment env;
  env.mmpm2Ini = std::getenv("MMPM2_INI");
  env.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  env.xdgCacheHome = std::getenv("XDG_CACHE_HOME");
  env.home = std::getenv("HOME");
  return env;
}

// MMPM2_INI is returned unchecked, so a wrong path there becomes an error and not a quiet use of
// another file. The user's file comes before the system's.
std::string locateConfig(const Environment& env) {
  if (set(env.mmpm2Ini)) return env.mmpm2Ini;
  std::string user;
  // The XDG rules ignore a relative folder.
  if (absolute(env.xdgConfigHome)) {
    user = std::string(env.xdgConfigHome) + "/mmpm2/mmpm2.ini";
  } else if (set(env.home)) {
    user = std::string(env.home) + "/.config/mmpm2/mmpm2.ini";
  }
  if (!user.empty() && fileExists(user)) return user;
  if (set(env.systemFile) && fileExists(env.systemFile)) return env.systemFile;
  return {};
}

std::string defaultWorkPath(const Environment& env) {
  if (absolute(env.xdgCacheHome)) return std::string(env.xdgCacheHome) + "/mmpm2";
  if (set(env.home)) return std::string(env.home) + "/.cache/mmpm2";
  return "/tmp/mmpm2";
}

ConfigResult parseConfigFile(const std::string& path, const Environment& env) {
  ConfigResult result;
  result.config.file = path;
  // Set before parsing, so that a workpath key replaces it.
  result.config.sys.workPath = defaultWorkPath(env);

  ParseState state;
  state.path = path;
  state.config = &result.config;
  state.file = std::fopen(path.c_str(), "r");
  if (state.file == nullptr) {
    return failure(path + ": cannot open the configuration file: " + std::strerror(errno));
  }
  const int rc = ini_parse_stream(readLine, &state, handleKey, &state);
  std::fclose(state.file);

  if (state.readErrno != 0) {
    return failure(path +
                   ": cannot read the configuration file: " + std::strerror(state.readErrno));
  }
  if (rc > 0 && (state.problemLine == 0 || rc < state.problemLine)) {
    return failure(path + ", line " + std::to_string(rc) +
                   ": not a [section] header, a key = value line or a comment");
  }
  if (state.problemLine != 0) {
    return failure(path + ", line " + std::to_string(state.problemLine) + ": " + state.problem);
  }
  // Below zero is a failure of inih itself, such as running out of memory.
  if (rc < 0) return failure(path + ": cannot read the configuration file");
  return result;
}

ConfigResult loadConfig(const Environment& env) {
  const std::string path = locateConfig(env);
  if (path.empty()) {
    ConfigResult defaults;
    defaults.config.sys.workPath = defaultWorkPath(env);
    return defaults;
  }
  return parseConfigFile(path, env);
}

}  // namespace mdm
