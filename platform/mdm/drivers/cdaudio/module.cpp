#include "module.h"

#include <dlfcn.h>

#include <filesystem>

#include "loading/driver_file.h"

namespace mdm {
namespace {

// The folder of the object this copy of the code is linked into: each object
// links its own, and keeps it to itself.
constexpr std::string_view kWhat = "cdaudio driver's module";

std::filesystem::path ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

const void* loadModuleEntry(const std::string& file, const char* entry, std::string& detail) {
  const std::string path = (ownFolder() / file).string();
  std::string reason;
  const SharedLibrary module = openOwnObject(path, reason);
  if (!module) {
    detail = cannotLoad(kWhat, reason, path);
    return nullptr;
  }
  using EntryPoint = const void* (*)();
  EntryPoint point = nullptr;
  const void* found = module.bind(point, entry, reason) ? point() : nullptr;
  if (found == nullptr) detail = cannotLoad(kWhat, std::string("no entry point ") + entry, path);
  return found;
}

}  // namespace mdm
