// load: a file put into an open device in place of what it held.
#include "empty_device.h"
#include "files/host_path.h"
#include "language/detail_text.h"
#include "manager.h"
#include "quiet_command.h"

namespace mdm {
namespace {

// Enough for every setting a script gives; the oldest give way.
constexpr size_t kMaxSettings = 32;

}  // namespace

Err Manager::load(const ParsedCommand& parsed, OpenDevice& device, std::string_view file,
                  Call& call) {
  const DeviceType& type = *device.type;
  if (type.loads == Loads::Nothing) {
    detail_ = DetailText()
                  .text("A " + std::string(type.name) + " device takes no file with load; open ")
                  .name(file)
                  .text(" instead.")
                  .str();
    return Err::UnsupportedFunction;
  }
  std::string path;
  if (Err e = hostName(file, path); e != Err::Ok) return e;
  // The host's path is what the registry keeps, as open checks it.
  if (path.size() > Registry::kMaxNameLength) {
    detail_ = tooLong(path, "file name");
    nameAsWritten(file, path);
    return Err::OutOfRange;
  }
  DeviceIdentity identity = identify(path);
  if (identity.fresh && type.loads != Loads::FilesOrNew) {
    detail_ = "A " + std::string(type.name) + " device records nothing: load a file, not new.";
    return Err::UnsupportedFunction;
  }
  // The file is shared as an open shares it: only when every holder agrees.
  if (const OpenDevice* d = registry_.holder(type, identity, device.shareable, device.id)) {
    detail_ = DetailText()
                  .text("The file is open as \"")
                  .name(d->name)
                  .text("\"; open both shareable to share it.")
                  .str();
    return Err::DeviceInUse;
  }
  OpenResult opened = type.open(path, *this);
  if (opened.error != Err::Ok) {
    detail_ = std::move(opened.detail);
    nameAsWritten(file, path);
    return opened.error;
  }
  // What the device held ends as a play that is stopped: its notice aborted.
  const uint16_t id = device.id;
  notifications_.hold(id);
  device.device->shutdown();
  device.device = std::move(opened.device);
  device.element = path;
  device.identity = std::move(identity);
  // A holder no longer holds the file it held: the acquires queued for it look again.
  released_.notify_all();
  notifications_.release(id, true, parsed.has(Item::Notify), call.notices);
  replaySettings(device);
  positionMoved(*findCommand("load"), device, false, call.notices);
  if (const uint32_t master = masterLevel(); master == 0) device.device->setMasterVolume(master);
  if (parsed.has(Item::Notify)) call.notices.push_back(noticeOf(call, id, device.name, "load"));
  return Err::Ok;
}

Err Manager::hostName(std::string_view written, std::string& path) {
  std::span<const std::string> drives;
  if (namesDrive(written)) {
    const ConfigResult& c = config();
    if (c.error != Err::Ok) {
      detail_ = c.detail;
      return c.error;
    }
    drives = c.config.drives;
  }
  return hostPath(written, drives, path, detail_);
}

void Manager::nameAsWritten(std::string_view written, const std::string& path) {
  detail_ = renamed(detail_, path, written);
}

void Manager::keepSetting(OpenDevice& device, std::string_view text) {
  if (text.empty()) return;
  if (device.settings.size() == kMaxSettings) device.settings.erase(device.settings.begin());
  device.settings.emplace_back(text);
}

void Manager::replaySettings(const OpenDevice& device) {
  for (const std::string& text : device.settings) {
    // A setting the new file cannot take (a time format of a sound file in
    // a movie's device, say) is left behind with it.
    Reply reply;
    (void)runQuietly(device, text, reply);
  }
}

}  // namespace mdm
