#include "settings/config.h"

#include <ini.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/file_kind.h"
#include "files/regular_file.h"
#include "language/detail_text.h"
#include "language/text.h"

namespace mdm {
namespace {

// What a key's value is, and so how it is checked and kept.
enum class Kind : uint8_t {
  Device,      // a drive or image, resolved against the file's folder
  Text,        // kept as written, up to maxLength characters
  Number,      // a whole number in [min, max]
  Pcm,         // an ALSA PCM name as written; empty keeps the default
  Path,        // a file, resolved against the file's folder; empty keeps the default
  Playback,    // digital or analog, either case
  Deemphasis,  // on or off, either case
  Video,       // window, none or file:PATH
  ReplayGain,  // off, track or album, either case
};

using TextField = std::string& (*)(Config&);
using NumberField = int32_t& (*)(Config&);

struct KeyDef {
  std::string_view section;
  std::string_view name;
  Kind kind;
  TextField text = nullptr;
  NumberField number = nullptr;
  int32_t min = 0;
  int32_t max = 0;
  size_t maxLength = 0;
};

constexpr KeyDef numberKey(std::string_view section, std::string_view name, NumberField field,
                           int32_t min, int32_t max) {
  return {section, name, Kind::Number, nullptr, field, min, max, 0};
}

constexpr KeyDef textKey(std::string_view section, std::string_view name, TextField field,
                         size_t maxLength) {
  return {section, name, Kind::Text, field, nullptr, 0, 0, maxLength};
}

constexpr KeyDef pathKey(std::string_view section, std::string_view name, TextField field) {
  return {section, name, Kind::Path, field, nullptr, 0, 0, 0};
}

constexpr KeyDef pcmKey(std::string_view section, std::string_view name, TextField field) {
  return {section, name, Kind::Pcm, field, nullptr, 0, 0, 0};
}

// Where a value goes.
template <int32_t SysValues::*member>
int32_t& sysNumber(Config& c) {
  return c.sys.*member;
}
template <std::string SysValues::*member>
std::string& sysText(Config& c) {
  return c.sys.*member;
}

// Every key of the file; a new key is a new row (and its field in Config).
constexpr std::array kKeys{
    KeyDef{"cdaudio", "device", Kind::Device},
    KeyDef{"cdaudio", "playback", Kind::Playback},
    KeyDef{"cdaudio", "deemphasis", Kind::Deemphasis},
    pcmKey("audio", "output", [](Config& c) -> std::string& { return c.audioOutput; }),
    pcmKey("audio", "input", [](Config& c) -> std::string& { return c.audioInput; }),
    KeyDef{"audio", "replaygain", Kind::ReplayGain},
    KeyDef{"video", "output", Kind::Video},
    pathKey("sequencer", "soundfont", [](Config& c) -> std::string& { return c.soundfont; }),
    numberKey("sysvalues", "closedcaption", sysNumber<&SysValues::closedCaption>, 0, 1),
    numberKey("sysvalues", "mastervolume", sysNumber<&SysValues::masterVolume>, 0, 100),
    numberKey("sysvalues", "headphones", sysNumber<&SysValues::headphones>, 0, 1),
    numberKey("sysvalues", "speakers", sysNumber<&SysValues::speakers>, 0, 1),
    textKey("sysvalues", "workpath", sysText<&SysValues::workPath>, kWorkPathMax),
    numberKey("sysvalues", "sysqosvalue", sysNumber<&SysValues::sysQosValue>, 0, INT32_MAX),
    numberKey("sysvalues", "sysqoserrorflag", sysNumber<&SysValues::sysQosErrorFlag>, 0, INT32_MAX),
};

constexpr std::string_view kExtensionsSection = "extensions";
constexpr std::string_view kDrivesSection = "drives";
constexpr size_t kMaxTypeName = 32;

bool knownSection(std::string_view section) {
  if (iequals(section, kExtensionsSection) || iequals(section, kDrivesSection)) return true;
  for (const auto& k : kKeys) {
    if (iequals(k.section, section)) return true;
  }
  return false;
}

bool set(const char* s) { return s != nullptr && *s != '\0'; }
bool absolute(const char* s) { return set(s) && s[0] == '/'; }

// Whether there is a file to read; one that cannot be looked at counts, so
// that reading it tells why.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path the file gives, relative to the file's own folder.
std::string resolvedAgainst(const std::string& file, std::string_view value) {
  return value.front() == '/' ? std::string(value) : folderOf(file) + "/" + std::string(value);
}

enum class Number : uint8_t { Good, NotANumber };

// Optional minus sign and digits, however many: a value too large for 64
// bits is kept at a bound that is out of every range, so it is reported as
// out of range rather than as not a number.
Number parseSigned(std::string_view s, int64_t& out) {
  constexpr int64_t kCeiling = int64_t{1} << 40;
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return Number::NotANumber;
  int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return Number::NotANumber;
    v = std::min(v * 10 + (c - '0'), kCeiling);
  }
  out = negative ? -v : v;
  return Number::Good;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// inih's line buffer holds a line, its line feed and a NUL.
constexpr size_t kMaxLine = INI_MAX_LINE - 2;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNotALine = "not a [section] header, a key = value line or a comment";

struct ParseState {
  FILE* file = nullptr;
  std::string path;
  int line = 0;
  int readErrno = 0;
  int problemLine = 0;
  DetailText problem;
  std::array<bool, kKeys.size()> seen{};
  Config* config = nullptr;

  void report(DetailText text) {
    if (problemLine != 0) return;
    problemLine = line;
    problem = std::move(text);
  }
  void report(std::string_view text) { report(DetailText().text(text)); }
};

std::string longLine() {
  return "the line is longer than " + std::to_string(kMaxLine) + " characters";
}

// Reads one line up to CR, LF or CR LF; false at the end of the file or on
// a NUL byte, a line too long or a read error, which are reported. A long
// line is refused as soon as it is too long, not held whole.
bool takeLine(ParseState& s, std::string& line) {
  line.clear();
  int c = std::getc(s.file);
  if (c == EOF) return false;
  ++s.line;
  // The first line may start with a byte order mark, which is not counted.
  const size_t most = kMaxLine + (s.line == 1 ? kByteOrderMark.size() : 0);
  for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(s.file)) {
    if (c == '\0') {
      s.report("the line holds a NUL byte; the file is not text");
      return false;
    }
    if (line.size() == most) {
      s.report(longLine());
      return false;
    }
    line += static_cast<char>(c);
  }
  if (c == '\r') {
    c = std::getc(s.file);
    if (c != '\n' && c != EOF) std::ungetc(c, s.file);
  }
  return true;
}

// Checks a header line and gives it as inih reads it: "[name]", blanks
// around the name dropped. False, with the problem reported, when text
// other than a comment follows the `]` or the section is unknown.
bool normaliseHeader(ParseState& s, std::string& line, size_t open) {
  const size_t close = line.find(']', open);
  if (close == std::string::npos) return true;  // inih refuses it at this line
  const std::string_view after = trimmed(std::string_view(line).substr(close + 1));
  // A `;` after a blank starts a comment, as on every other line.
  if (!after.empty() && !(after.front() == ';' && blank(line[close + 1]))) {
    s.report(DetailText().text("text after the section header's ']': '").name(after).text("'"));
    return false;
  }
  const std::string name(trimmed(std::string_view(line).substr(open + 1, close - open - 1)));
  if (!knownSection(name)) {
    s.report(DetailText().text("unknown section [").name(name).text("]"));
    return false;
  }
  line = line.substr(0, open) + "[" + name + "]";
  return true;
}

// inih's reader: hands it one line at a time, whatever ends the lines, and
// holds back what inih would take differently from mmpm2.ini(5): a line it
// would split, text after a header, `:` as a separator. Stops at the first
// problem, which is reported at its own line.
char* readLine(char* buffer, int size, void* stream) {
  auto& s = *static_cast<ParseState*>(stream);
  std::string line;
  if (!takeLine(s, line)) {
    if (std::ferror(s.file)) s.readErrno = errno;
    return nullptr;
  }
  if (s.line == 1 && line.starts_with(kByteOrderMark)) {
    line.erase(0, kByteOrderMark.size());
    // inih would take a second one away too, and read the line unchecked.
    if (line.starts_with(kByteOrderMark)) {
      s.report("a second byte order mark starts the file");
      return nullptr;
    }
  }
  if (line.size() > kMaxLine || line.size() + 2 > static_cast<size_t>(size)) {
    s.report(longLine());
    return nullptr;
  }
  const size_t first = line.find_first_not_of(" \t\v\f");
  if (first != std::string::npos && line[first] == '[') {
    if (!normaliseHeader(s, line, first)) return nullptr;
  } else if (first != std::string::npos && line[first] != ';' && line[first] != '#') {
    // A key ends at its `=`; inih would also end it at a `:`.
    const size_t separator = line.find_first_of("=:", first);
    if (separator != std::string::npos && line[separator] == ':') {
      s.report(kNotALine);
      return nullptr;
    }
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

bool setValue(ParseState& s, const KeyDef& def, std::string_view value) {
  Config& c = *s.config;
  switch (def.kind) {
    case Kind::Device:
      // Empty is the default drive, which this file does not name.
      if (value.empty()) {
        c.cdDevice.clear();
        c.cdDeviceText.clear();
        c.cdDeviceLine = 0;
        return true;
      }
      c.cdDevice = resolvedAgainst(s.path, value);
      c.cdDeviceText = value;
      c.cdDeviceLine = s.line;
      return true;
    case Kind::Text:
      if (value.size() > def.maxLength) {
        s.report(std::string(def.name) + " is longer than " + std::to_string(def.maxLength) +
                 " characters");
        return false;
      }
      def.text(c) = value;
      return true;
    case Kind::Pcm:
      def.text(c) = value.empty() ? "default" : std::string(value);
      return true;
    case Kind::Path:
      if (!value.empty()) {
        def.text(c) = resolvedAgainst(s.path, value);
      }
      return true;
    case Kind::Playback:
      if (iequals(value, "digital")) {
        c.cdPlayback = CdPlayback::Digital;
      } else if (iequals(value, "analog")) {
        c.cdPlayback = CdPlayback::Analog;
      } else {
        s.report(
            DetailText().text("playback must be digital or analog, not '").name(value).text("'"));
        return false;
      }
      return true;
    case Kind::Deemphasis:
      if (iequals(value, "on") || iequals(value, "off")) {
        c.cdDeemphasis = iequals(value, "on");
        return true;
      }
      s.report(DetailText().text("deemphasis must be on or off, not '").name(value).text("'"));
      return false;
    case Kind::ReplayGain:
      if (iequals(value, "off") || iequals(value, "track") || iequals(value, "album")) {
        c.replayGain = iequals(value, "off")     ? ReplayGain::Off
                       : iequals(value, "track") ? ReplayGain::Track
                                                 : ReplayGain::Album;
        return true;
      }
      s.report(
          DetailText().text("replaygain must be off, track or album, not '").name(value).text("'"));
      return false;
    case Kind::Video:
      if (!validVideoOutput(value)) {
        s.report(DetailText()
                     .text("video output must be window, none or file:PATH, not '")
                     .name(value)
                     .text("'"));
        return false;
      }
      c.videoOutput = value;
      return true;
    case Kind::Number:
      break;
  }
  int64_t number = 0;
  if (parseSigned(value, number) != Number::Good) {
    s.report(DetailText()
                 .text(std::string(def.name) + " must be a whole number, not '")
                 .name(value)
                 .text("'"));
    return false;
  }
  if (number < def.min || number > def.max) {
    s.report(DetailText()
                 .text(std::string(def.name) + " must be between " + std::to_string(def.min) +
                       " and " + std::to_string(def.max) + ", not ")
                 .name(value));
    return false;
  }
  def.number(c) = static_cast<int32_t>(number);
  return true;
}

// A device type's name as a driver's file gives it.
bool typeName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxTypeName &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return isDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z') || c == '-' ||
                  c == '_';
         });
}

// "EXTENSION = TYPE": whether the type has a driver is told when a file of
// that extension is opened.
bool setExtension(ParseState& s, std::string_view name, std::string_view value) {
  if (!validExtension(name)) {
    s.report(DetailText().text("'").name(name).text("' is not an extension: up to " +
                                                    std::to_string(kMaxExtensionLength) +
                                                    " letters and digits"));
    return false;
  }
  if (!typeName(value)) {
    s.report(DetailText().text("'").name(value).text("' is not a device type name"));
    return false;
  }
  auto& rows = s.config->extensions;
  if (std::any_of(rows.begin(), rows.end(),
                  [&](const ExtensionRow& r) { return iequals(r.extension, name); })) {
    s.report(DetailText().text("extension '").name(name).text("' is given more than once"));
    return false;
  }
  rows.push_back({std::string(name), std::string(value)});
  return true;
}

// "LETTER = FOLDER": where a script's C:\ leads.
bool setDrive(ParseState& s, std::string_view name, std::string_view value) {
  const char letter = name.size() == 1 ? asciiLower(name[0]) : '\0';
  if (letter < 'a' || letter > 'z') {
    s.report(DetailText().text("'").name(name).text("' is not a drive: one letter, a to z"));
    return false;
  }
  if (value.empty()) {
    s.report("drive " + std::string(1, letter) + " names no folder");
    return false;
  }
  std::string& folder = s.config->drives[static_cast<size_t>(letter - 'a')];
  if (!folder.empty()) {
    s.report("drive " + std::string(1, letter) + " is given more than once");
    return false;
  }
  folder = resolvedAgainst(s.path, value);
  return true;
}

int handleKey(void* user, const char* sectionText, const char* nameText, const char* valueText) {
  auto& s = *static_cast<ParseState*>(user);
  const std::string_view section = sectionText;
  const std::string_view name = nameText;
  if (section.empty()) {
    s.report(DetailText().text("key '").name(name).text("' comes before any [section]"));
    return 0;
  }
  if (iequals(section, kExtensionsSection)) return setExtension(s, name, valueText) ? 1 : 0;
  if (iequals(section, kDrivesSection)) return setDrive(s, name, valueText) ? 1 : 0;
  size_t index = kKeys.size();
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (iequals(kKeys[i].section, section) && iequals(kKeys[i].name, name)) index = i;
  }
  if (index == kKeys.size()) {
    s.report(DetailText()
                 .text("unknown key '")
                 .name(name)
                 .text("' in section [")
                 .name(section)
                 .text("]"));
    return 0;
  }
  const KeyDef& def = kKeys[index];
  if (s.seen[index]) {
    s.report("key '" + std::string(def.name) + "' is given more than once");
    return 0;
  }
  s.seen[index] = true;
  return setValue(s, def, valueText) ? 1 : 0;
}

// Texts of the error table are sentences; so are these: the problem, then
// the file and line.
ConfigResult failure(const DetailText& problem, const std::string& path, int line,
                     Err error = Err::BadConfiguration) {
  ConfigResult r;
  r.error = error;
  r.detail =
      DetailText(problem).text(" (").name(path).line(static_cast<unsigned>(line)).text(").").str();
  return r;
}

ConfigResult fileFailure(std::string_view what, const std::string& path, int error) {
  return failure(DetailText().text(std::string(what) + ": " + std::strerror(error)), path, 0,
                 systemFault(error) ? Err::SystemFailure : Err::BadConfiguration);
}

}  // namespace

Environment Environment::fromProcess() {
  Environment env;
  env.mmpm2Ini = std::getenv("MMPM2_INI");
  env.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  env.xdgCacheHome = std::getenv("XDG_CACHE_HOME");
  env.home = std::getenv("HOME");
  env.cdaudio = std::getenv("MMPM2_CDAUDIO");
  env.output = std::getenv("MMPM2_OUTPUT");
  env.input = std::getenv("MMPM2_INPUT");
  env.video = std::getenv("MMPM2_VIDEO");
  return env;
}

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
  result.config.sys.workPath = defaultWorkPath(env);

  ParseState state;
  state.path = path;
  state.config = &result.config;
  // A FIFO or a device is never waited on; only a regular file is read.
  struct stat st;
  UniqueFd fd = openRegular(path, st);
  if (!fd && st.st_mode == 0) return fileFailure("cannot open the configuration file", path, errno);
  if (S_ISDIR(st.st_mode)) return fileFailure("cannot read the configuration file", path, EISDIR);
  if (!fd) {
    const std::string_view kind = fileKind(st.st_mode);
    return failure(DetailText()
                       .text("the configuration file is ")
                       .text(kind.empty() ? "not a regular file" : kind)
                       .text(kind.empty() ? "" : ", not a regular file"),
                   path, 0);
  }
  state.file = ::fdopen(fd.get(), "r");
  if (state.file == nullptr) return fileFailure("cannot read the configuration file", path, errno);
  fd.release();  // the stream closes it
  const int rc = ini_parse_stream(readLine, &state, handleKey, &state);
  std::fclose(state.file);

  if (state.readErrno != 0) {
    return fileFailure("cannot read the configuration file", path, state.readErrno);
  }
  if (rc > 0 && (state.problemLine == 0 || rc < state.problemLine)) {
    return failure(DetailText().text(kNotALine), path, rc);
  }
  if (state.problemLine != 0) return failure(state.problem, path, state.problemLine);
  if (rc < 0) return failure(DetailText().text("cannot read the configuration file"), path, 0);
  return result;
}

namespace {

// The overrides win over the file; a faulty file stays faulty, since what
// else it says may matter as much.
void applyOverrides(const Environment& env, Config& config) {
  if (set(env.cdaudio)) {
    config.cdDevice = env.cdaudio;
    config.cdDeviceText = env.cdaudio;
    config.cdDeviceLine = 0;
  }
  if (set(env.output)) config.audioOutput = env.output;
  if (set(env.input)) config.audioInput = env.input;
  if (set(env.video)) config.videoOutput = env.video;
}

}  // namespace

ConfigResult loadConfig(const Environment& env) {
  const std::string path = locateConfig(env);
  ConfigResult result;
  if (path.empty()) {
    result.config.sys.workPath = defaultWorkPath(env);
  } else {
    result = parseConfigFile(path, env);
  }
  if (result.error == Err::Ok) applyOverrides(env, result.config);
  return result;
}

}  // namespace mdm
