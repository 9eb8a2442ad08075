// The configuration file: where it is, what it says, and what is wrong with
// it, told by file and line.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "language/errors.h"
#include "language/text.h"
#include "settings/extensions.h"
#include "settings/sysvalues.h"

namespace mdm {

// The parts of the process environment that decide where the file is and
// where the work path defaults to. Null means unset.
struct Environment {
  const char* mmpm2Ini = nullptr;
  const char* xdgConfigHome = nullptr;
  const char* xdgCacheHome = nullptr;
  const char* home = nullptr;
  const char* systemFile = "/etc/mmpm2.ini";
  // For one run, before the file's keys: [cdaudio] device, [audio] output,
  // [audio] input and [video] output. A relative device is relative to the current folder.
  const char* cdaudio = nullptr;
  const char* output = nullptr;
  const char* input = nullptr;
  const char* video = nullptr;  // [video] output

  static Environment fromProcess();
};

// How a drive's audio reaches the listener: read digitally and played
// through [audio] output, or by the drive's own analog output.
enum class CdPlayback : uint8_t { Digital, Analog };

// Which of a sound file's ReplayGain (or R128) gains it plays at: none, so
// that it plays bit for bit, the track's, or the album's.
enum class ReplayGain : uint8_t { Off, Track, Album };

struct Config {
  std::string file;      // the file read; empty when the built-in defaults apply
  std::string cdDevice;  // drive or image, resolved against the file's folder;
                         // empty for libcdio's default drive
  int cdDeviceLine = 0;  // where the file names it, 0 if it does not
  // As the file gives it: the texts that blame the file say this, which is
  // shorter than the resolved path and fits the programs' 128-byte buffers.
  std::string cdDeviceText;
  CdPlayback cdPlayback = CdPlayback::Digital;
  bool cdDeemphasis = true;             // tracks flagged for pre-emphasis are de-emphasised
  std::string audioOutput = "default";  // an ALSA PCM, or "none" for silence
  std::string audioInput = "default";   // the ALSA PCM that recordings come from
  ReplayGain replayGain = ReplayGain::Off;
  // Where a movie's frames go: "window", "none" or "file:PATH"; empty for
  // the default, a window when there is a display, else none.
  std::string videoOutput;
  // The General MIDI soundfont that MIDI files play with, resolved against
  // the file's folder.
  std::string soundfont = "/usr/share/sounds/sf2/default-GM.sf2";
  std::vector<ExtensionRow> extensions;  // [extensions], in the file's order
  // [drives]: the folder each of a script's drive letters a to z leads to,
  // resolved against the file's folder; empty for a letter not given.
  std::array<std::string, 26> drives;
  SysValues sys;
};

struct ConfigResult {
  // Ok, BadConfiguration, or SystemFailure when the system refused what
  // reading the file needs (descriptors, memory, access): that may pass.
  Err error = Err::Ok;
  std::string detail;  // for a failure: the problem, then file and line
  Config config;
};

// A [video] output value: window, none, file:PATH, or empty for the default.
inline bool validVideoOutput(std::string_view value) {
  return value.empty() || iequals(value, "window") || iequals(value, "none") ||
         (value.size() > 5 && value.starts_with("file:"));
}

// The file to read: MMPM2_INI; else the user's file under XDG_CONFIG_HOME
// (or ~/.config) if it exists; else the system file if it exists; else empty.
std::string locateConfig(const Environment& env);

// The user's cache folder for this platform: XDG_CACHE_HOME/mmpm2, or
// ~/.cache/mmpm2.
std::string defaultWorkPath(const Environment& env);

// Reads the located file, or gives the defaults when there is none; then
// applies the environment's overrides.
ConfigResult loadConfig(const Environment& env);

// Reads one file over the defaults of `env`.
ConfigResult parseConfigFile(const std::string& path, const Environment& env);

}  // namespace mdm
