// The open devices of the process: their IDs, names and sharing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "language/errors.h"

namespace mdm {

// What a device is for shareable and exclusive use: the file it names, by
// device and inode, however the path to it is spelled; the spelling when
// there is no such file. An empty spelling is the type's default device.
struct DeviceIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string spelling;
  bool fresh = false;  // "new": a recording of its own, never shared or in use
  bool operator==(const DeviceIdentity&) const = default;
};

DeviceIdentity identify(std::string_view path);

struct OpenDevice {
  uint16_t id = 0;
  std::string name;  // the alias, else the element, else the type name
  const DeviceType* type = nullptr;
  std::string element;  // empty for the configured drive or image
  DeviceIdentity identity;
  bool shareable = false;
  // The sets it was given, for a device whose file load replaces.
  std::vector<std::string> settings;
  // Shared with a thread that waits on the device, so that a close from
  // another thread cannot pull it away under that wait.
  std::shared_ptr<Device> device;
};

class Registry {
 public:
  // Every ID but 0 (the device ID is 16 bits); the descriptors each device
  // holds run out first unless their limit is raised far.
  static constexpr size_t kMaxDevices = 65535;
  static constexpr size_t kMaxNameLength = 255;

  // The ID the next open gets: the lowest one not in use, from 1 (0 is "no
  // device" in MCI_OPEN). 0 when the registry is full.
  uint16_t nextId() const;

  // Whether a device of `type` on `identity` may be opened under `name`.
  Err admit(std::string_view name, const DeviceType& type, const DeviceIdentity& identity,
            bool shareable) const;
  // The device of `type` that has the drive, image or file of `identity` and
  // keeps it from an open that is `shareable` or not: one drive, image or
  // file is one device, shared only when every open of it agrees to share.
  // Null when none; "new" names no place, a fresh recording being a device
  // of its own each time. The device `except` is not looked at.
  const OpenDevice* holder(const DeviceType& type, const DeviceIdentity& identity, bool shareable,
                           uint16_t except = 0) const;

  // Adds a device that admit() accepted, under nextId().
  uint16_t add(OpenDevice device);

  OpenDevice* find(std::string_view name);
  OpenDevice* find(uint16_t id);
  void remove(uint16_t id);
  void clear() { devices_.clear(); }

  // In ID order.
  std::span<const OpenDevice> devices() const { return devices_; }

 private:
  std::vector<OpenDevice> devices_;  // sorted by ID
};

}  // namespace mdm
