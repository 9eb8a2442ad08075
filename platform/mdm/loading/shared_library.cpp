#include "loading/shared_library.h"

#include <dlfcn.h>

namespace mdm {

SharedLibrary SharedLibrary::open(const char* soname, std::string& why) {
  SharedLibrary library;
  library.handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  library.soname_ = soname;
  if (library.handle_ == nullptr) why = std::string(soname) + " cannot be loaded";
  return library;
}

SharedLibrary SharedLibrary::openPath(const std::string& path, std::string& reason) {
  SharedLibrary library;
  library.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  library.soname_ = path;
  if (library.handle_ == nullptr) {
    const char* error = dlerror();
    reason = error != nullptr ? error : "unknown error";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
  }
  return library;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
  if (this != &o) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = o.handle_;
    soname_ = std::move(o.soname_);
    o.handle_ = nullptr;
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name, std::string& why) const {
  void* address = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  if (address == nullptr) why = soname_ + " lacks " + name;
  return address;
}

}  // namespace mdm
