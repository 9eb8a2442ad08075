/*
 * Keeps the open devices sorted by ID and decides whether another may join them. A path is first
 * turned into an identity, admit() checks name, sharing and room, and add() then inserts without
 * checking again. An ID freed by a removal is given out anew.
 */
#include "registry.h"

#include <sys/stat.h>

#include <algorithm>

#include "language/text.h"

namespace mdm {

uint16_t Registry::nextId() const {
  if (devices_.size() >= kMaxDevices) return 0;
  uint16_t id = 1;
  // IDs are sorted and unique, so the first mismatch is the lowest gap: with 1, 2 and 4 open, the
  // loop stops at 4 and gives 3.
  for (const auto& d : devices_) {
    if (d.id != id) break;
    ++id;
  }
  return id;
}

DeviceIdentity identify(std::string_view path) {
  DeviceIdentity identity;
  struct stat info {};
  const std::string name(path);
  if (iequals(path, "new")) {
    identity.fresh = true;
    return identity;
  }
  // stat follows symbolic links, so a link and its target get equal identities. When it fails,
  // only the exact spelling tells paths apart.
  if (!name.empty() && ::stat(name.c_str(), &info) == 0) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  } else {
    identity.spelling = name;
  }
  return identity;
}

Err Registry::admit(std::string_view name, const DeviceType& type, const DeviceIdentity& identity,
                    bool shareable) const {
  if (name.empty()) return Err::InvalidDeviceName;
  if (iequals(name, "all")) return Err::CannotUseAll;
  if (name.size() > kMaxNameLength) return Err::OutOfRange;
  for (const auto& d : devices_) {
    if (iequals(d.name, name)) return Err::DuplicateAlias;
  }
  if (holder(type, identity, shareable) != nullptr) return Err::DeviceInUse;
  if (nextId() == 0) return Err::TooManyDevices;
  return Err::Ok;
}

const OpenDevice* Registry::holder(const DeviceType& type, const DeviceIdentity& identity,
                                   bool shareable, uint16_t except) const {
  if (identity.fresh) return nullptr;
  for (const auto& d : devices_) {
    // Types compare by address, so the same file open under another type is no conflict.
    if (d.id != except && d.type == &type && d.identity == identity &&
        !(d.shareable && shareable)) {
      return &d;
    }
  }
  return nullptr;
}

uint16_t Registry::add(OpenDevice device) {
  device.id = nextId();
  const auto at = std::find_if(devices_.begin(), devices_.end(),
                               [&](const OpenDevice& d) { return d.id > device.id; });
  const uint16_t id = device.id;
  // Inserting may move the entries, so pointers from find() or holder() must not be kept across
  // it.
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
