/*
 * Wraps dlopen and dlsym in an object that owns one handle and reports failures as text. Opening
 * by soname asks the library search for a fault before the loader sees the file; opening by path
 * makes no such check, so a caller that wants it runs neededLibrariesFault first.
 */
#include "loading/shared_library.h"

#include <dlfcn.h>

#include "loading/library_search.h"

namespace mdm {
namespace {

// dlerror's text, less the name it starts with, which the caller's text
// gives already.
std::string loaderReason(const std::string& name) {
  // Called once and kept, because dlerror clears the pending error as it returns it.
  const char* error = dlerror();
  std::string reason = error != nullptr ? error : "unknown error";
  if (reason.starts_with(name + ": ")) reason.erase(0, name.size() + 2);
  return reason;
}

}  // namespace

SharedLibrary SharedLibrary::open(const char* soname, std::string& why) {
  SharedLibrary library;
  library.soname_ = soname;
  if (std::string fault = libraryFault(soname); !fault.empty()) {
    why = std::move(fault);
    return library;
  }
  library.handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library.handle_ == nullptr)
    why = library.soname_ + " cannot be loaded: " + loaderReason(library.soname_);
  return library;
}

SharedLibrary SharedLibrary::openPath(const std::string& path, std::string& reason) {
  SharedLibrary library;
  library.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  library.soname_ = path;
  if (library.handle_ == nullptr) reason = loaderReason(path);
  return library;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
  if (this != &o) {
    // The handle held so far is closed before the new one is taken over.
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
  // A null handle must not reach dlsym, where glibc takes it as RTLD_DEFAULT and searches the
  // whole process.
  void* address = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  if (address == nullptr) why = soname_ + " lacks " + name;
  return address;
}

}  // namespace mdm
