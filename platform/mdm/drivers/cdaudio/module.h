// A part of the cdaudio driver kept in a shared object of its own, so that
// its libraries are loaded only when it is needed: the drive support
// (libcdio) when a drive is opened, paranoia when a drive plays.
#pragma once

#include <string>

namespace mdm {

// Opens `file`, relative to the folder of the object that holds this code,
// and returns what its entry point `entry` gives, or null with the loader's
// reason, the file named, in `detail`. The module is never unloaded: what it
// made runs its code until the process ends. Opened again, the loader hands
// back the one already loaded.
const void* loadModuleEntry(const std::string& file, const char* entry, std::string& detail);

template <class Entry>
const Entry* loadModule(const std::string& file, const char* entry, std::string& detail) {
  return static_cast<const Entry*>(loadModuleEntry(file, entry, detail));
}

}  // namespace mdm
