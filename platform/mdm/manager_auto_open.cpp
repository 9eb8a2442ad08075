// The Windows dialect's auto-open: "play cdaudio" with nothing open as
// cdaudio opens the type's device for the command, and closes it when the
// command's work has ended.
#include "language/detail_text.h"
#include "manager.h"
#include "quiet_command.h"

namespace mdm {

Err Manager::autoOpen(std::string_view name, Call& call, OpenDevice*& device) {
  device = nullptr;
  const std::optional<std::string> known = drivers_.known(name);
  if (!known) return Err::Ok;
  const DeviceType* type = nullptr;
  uint16_t id = 0;
  Err e = findType(*known, type);
  if (e == Err::Ok) e = openDevice(*type, {}, name, false, id);
  if (e != Err::Ok) {
    detail_ = DetailText()
                  .text("\"")
                  .name(name)
                  .text("\" is not open, and opening it failed: ")
                  .text(detail_.empty() ? errorText(e) : detail_)
                  .str();
    return e;
  }
  autoOpened_.push_back(id);
  call.autoOpened = id;
  device = registry_.find(id);
  return Err::Ok;
}

void Manager::closeAutoOpened(std::vector<Notice>& notices) {
  if (autoOpened_.empty()) return;
  std::vector<uint16_t> open;
  for (const uint16_t id : autoOpened_) {
    OpenDevice* device = registry_.find(id);
    if (device == nullptr) continue;  // closed by a command meanwhile
    // The work goes on while the device plays, records, seeks or pauses.
    Reply mode;
    const bool asked = runQuietly(*device, "status device mode", mode);
    const std::string_view m = mode.view();
    if (asked && (m == "playing" || m == "recording" || m == "seeking" || m == "paused")) {
      open.push_back(id);
      continue;
    }
    close(id, false, notices);
  }
  autoOpened_ = std::move(open);
}

}  // namespace mdm
