#include "registry.h"

#include <algorithm>

#include "text.h"

namespace mdm {

uint16_t Registry::nextId() const {
  if (devices_.size() >= kMaxDevices) return 0;
  uint16_t id = 1;
  for (const auto& d : devices_) {
    if (d.id != id) break;
    ++id;
  }
  return id;
}

Err Registry::admit(std::string_view name, const DeviceType& type, std::string_view element,
                    bool shareable) const {
  if (name.empty()) return Err::InvalidDeviceName;
  if (iequals(name, "all")) return Err::CannotUseAll;
  if (name.size() > kMaxNameLength || element.size() > kMaxNameLength) return Err::OutOfRange;
  for (const auto& d : devices_) {
    if (iequals(d.name, name)) return Err::DuplicateAlias;
  }
  // One drive, image or file is one device: it is shared only when every
  // open of it agrees to share. "new" names no place but a fresh recording,
  // a device of its own each time.
  if (iequals(element, "new")) return nextId() == 0 ? Err::TooManyDevices : Err::Ok;
  for (const auto& d : devices_) {
    if (d.type == &type && d.element == element && !(d.shareable && shareable)) {
      return Err::DeviceInUse;
    }
  }
  if (nextId() == 0) return Err::TooManyDevices;
  return Err::Ok;
}

uint16_t Registry::add(OpenDevice device) {
  device.id = nextId();
  const auto at = std::find_if(devices_.begin(), devices_.end(),
                               [&](const OpenDevice& d) { return d.id > device.id; });
  const uint16_t id = device.id;
  devices_.insert(at, std::move(device));
  return id;
}

OpenDevice* Registry::find(std::string_view name) {
  for (auto& d : devices_) {
    if (iequals(d.name, name)) return &d;
  }
  return nullptr;
}

OpenDevice* Registry::find(uint16_t id) {
  for (auto& d : devices_) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

void Registry::remove(uint16_t id) {
  std::erase_if(devices_, [id](const OpenDevice& d) { return d.id == id; });
}

}  // namespace mdm
