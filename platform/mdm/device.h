// An open device as the manager sees it, and the device types it can open.
#pragma once

#include <mediactl/mdm.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "clock.h"
#include "language/command_table.h"
#include "language/errors.h"
#include "language/parser.h"
#include "language/reply.h"
#include "settings/config.h"
#include "waitable.h"

namespace mdm {

class Device {
 public:
  virtual ~Device() = default;
  // Runs a parsed command of this device's type (everything but open, close
  // and sysinfo, which the manager answers).
  virtual Err execute(const ParsedCommand& command, Reply& reply) = 0;
  // For a command given with wait, after execute succeeded: the work to wait
  // for, or null when execute itself waited or there is nothing to wait for.
  // The manager waits without its lock, so that other threads' commands,
  // a stop or a close among them, are answered meanwhile.
  virtual std::shared_ptr<Waitable> waitable() { return nullptr; }
  // Called as the device is closed: ends its play, and so any wait on it.
  virtual void shutdown() {}
  // The process's master volume changed (masteraudio): 0 while the speakers
  // are off. Devices that make no sound ignore it.
  virtual void setMasterVolume(uint32_t percent) { (void)percent; }
  // MCI_GETTOC; `written` is the number of records put in `out`.
  virtual Err getToc(std::span<MCI_TOC_REC> out, size_t& written) {
    (void)out;
    written = 0;
    return Err::UnsupportedFunction;
  }
  // The text that says more than the code of the error that execute just
  // returned; empty when the code's own text says it all.
  std::string takeDetail() { return std::exchange(detail_, {}); }

 protected:
  std::string detail_;
};

// What opening a device may need from the manager. The configuration is
// read only when asked for, so an open that names its own element works even
// with a broken configuration file.
class OpenContext {
 public:
  virtual ~OpenContext() = default;
  virtual const ConfigResult& config() = 0;
  virtual Clock& clock() = 0;
};

struct OpenResult {
  std::unique_ptr<Device> device;
  Err error = Err::Ok;
  std::string detail;  // a text that says more than the code's own
  std::string source;  // the file the device opened, when it is one
};

// What a device type that opens a file checks before the file: that the open
// names one (else MissingParameter with `usage`) and that the configuration
// loaded (else its error). Null, with the refusal in `result`, when the open
// stops there.
inline const ConfigResult* fileOpenConfig(std::string_view element, OpenContext& context,
                                          std::string_view usage, OpenResult& result) {
  if (element.empty()) {
    result.error = Err::MissingParameter;
    result.detail = usage;
    return nullptr;
  }
  const ConfigResult& config = context.config();
  if (config.error != Err::Ok) {
    result.error = config.error;
    result.detail = config.detail;
    return nullptr;
  }
  return &config;
}

// Whether a type's device opens empty and takes its file with load.
enum class Loads : uint8_t {
  Nothing,     // the open names the device (cdaudio: its drive or image)
  Files,       // open TYPE is empty; load puts a file in it
  FilesOrNew,  // and "load ALIAS new", or a record, starts a recording
};

struct DeviceType {
  std::string_view name;
  std::string_view installName;
  std::span<const CommandDef> commands;  // additions to the core table
  // `element` is the drive, image or file the open names, empty for the
  // configured one.
  OpenResult (*open)(std::string_view element, OpenContext& context);
  Loads loads = Loads::Nothing;
  // What a set to an empty device must hold to be kept for the file to come,
  // beside its volume: a refusal then, not a setting lost at the load.
  Err (*checkSet)(const ParsedCommand& command, std::string& detail) = nullptr;
};

// Every driver's type, linked into the process from the drivers' static
// libraries (library mdm_linked_drivers): for the tests and tools that run the
// interpreter without loading drivers. libmdm itself loads them (DriverLoader).
std::span<const DeviceType> deviceTypes();

}  // namespace mdm
