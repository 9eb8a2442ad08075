#include "module.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "detail_text.h"

namespace mdm {
namespace {

struct Closer {
  void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, Closer>;

// The folder of the object this copy of the code is linked into: each object
// links its own, and keeps it to itself.
std::filesystem::path ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}

std::string failure(std::string_view reason, const std::string& file) {
  return DetailText()
      .text("Cannot load the cdaudio driver's module: ")
      .name(reason)
      .text(" (")
      .name(file)
      .text(").")
      .str();
}

}  // namespace

const void* loadModuleEntry(const std::string& file, const char* entry, std::string& detail) {
  const std::string path = (ownFolder() / file).string();
  // RTLD_NODELETE: closing the handle leaves the code in place.
  ModuleHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) {
    const char* error = dlerror();
    std::string reason = error != nullptr ? error : "unknown error";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    detail = failure(reason, path);
    return nullptr;
  }
  using EntryPoint = const void* (*)();
  auto point = reinterpret_cast<EntryPoint>(dlsym(handle.get(), entry));
  const void* found = point != nullptr ? point() : nullptr;
  if (found == nullptr) detail = failure(std::string("no entry point ") + entry, path);
  return found;
}

}  // namespace mdm
