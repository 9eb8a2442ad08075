// Finds the device types: those linked into the process, and the drivers in
// a folder, one shared object per type (cdaudio.so), each loaded the first
// time a device of its type is opened. A program that opens nothing loads
// no driver and none of the libraries the drivers need.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "language/errors.h"

namespace mdm {

// The entry point every driver exports: its device type, which lives as long
// as the driver stays loaded (always, once loaded).
inline constexpr const char* kDriverEntryPoint = "mdmDeviceType";
using DriverEntryPoint = const DeviceType* (*)();

class DriverLoader {
 public:
  // No folder: only the types added in-process.
  DriverLoader() = default;
  explicit DriverLoader(std::string folder);
  // The folder that `locate` gives, asked for only when a driver is first
  // looked for, so a process that opens nothing spends nothing on it.
  explicit DriverLoader(std::string (*locate)()) : locate_(locate) {}
  DriverLoader(const DriverLoader&) = delete;
  DriverLoader& operator=(const DriverLoader&) = delete;

  // The folder "mmpm2" beside the object that holds this code (libmdm.so.1 in
  // lib/, so lib/mmpm2/): right in the build tree and in every install prefix.
  static std::string besideThisLibrary();

  // Types linked into the process (tests, tools): found before the folder's.
  void add(std::span<const DeviceType> types);

  // The known type names, sorted: the added types and the folder's drivers,
  // which are named by their files and not loaded to be listed.
  const std::vector<std::string>& names();
  // The known name equal to `name` but for case.
  std::optional<std::string> known(std::string_view name);

  // The type called `name`, its driver loaded if need be. UnknownDeviceType
  // for a name with no driver; DriverNotLoaded with `detail` naming the file
  // and the loader's reason for a driver that cannot be used.
  Err find(std::string_view name, const DeviceType*& type, std::string& detail);

 private:
  // known(name) for the usual name, a driver's file name in any case, found
  // with one look at the folder rather than its listing.
  std::optional<std::string> knownAtOnce(std::string_view name);
  static std::string_view bareName(std::string_view name);
  static bool answers(std::string_view file, std::string_view name);
  Err load(const std::string& name, const DeviceType*& type, std::string& detail);
  const std::string& folder();

  std::string (*locate_)() = nullptr;
  std::string folder_;
  std::vector<const DeviceType*> added_;
  std::optional<std::vector<std::string>> names_;  // read from the folder once
  std::map<std::string, const DeviceType*> loaded_;
};

}  // namespace mdm
