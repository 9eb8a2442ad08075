// A system library opened at run time, for what a device needs only
// sometimes (ALSA to play, a decoder for a compressed file): linked to the
// driver, it would be mapped by every program that opens the device.
#pragma once

#include <memory>
#include <string>

namespace mdm {

class SharedLibrary {
 public:
  // The library by its soname; empty, with "SONAME cannot be loaded: REASON"
  // in `why` when the system lacks it, or "SONAME: REASON (FILE)" when its
  // file, or that of a library it needs, is cut short (see library_search.h).
  // It stays mapped once loaded (RTLD_NODELETE), so opening it again costs a
  // lookup.
  static SharedLibrary open(const char* soname, std::string& why);
  // A shared object by its path; empty, with the loader's reason less the
  // path it starts with in `reason`, when it cannot be loaded.
  static SharedLibrary openPath(const std::string& path, std::string& reason);
  SharedLibrary() = default;
  SharedLibrary(SharedLibrary&& o) noexcept : handle_(o.handle_), soname_(std::move(o.soname_)) {
    o.handle_ = nullptr;
  }
  SharedLibrary& operator=(SharedLibrary&& o) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();
  explicit operator bool() const { return handle_ != nullptr; }

  // Points `function` at the library's `name`; false, with "SONAME lacks
  // NAME" in `why`, when it has no such symbol.
  template <class Function>
  bool bind(Function& function, const char* name, std::string& why) const {
    function = reinterpret_cast<Function>(symbol(name, why));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name, std::string& why) const;

  void* handle_ = nullptr;
  std::string soname_;
};

// A library's calls as a table: a struct that lists each call once through
// an X-macro, with a pointer per call (MDM_CALL_POINTER), the library they
// come from, and a bind(why) that points them all (MDM_CALL_BIND):
//   struct Calls {
//     LIST(MDM_CALL_POINTER)
//     SharedLibrary library;
//     bool bind(std::string& why) { return true LIST(MDM_CALL_BIND); }
//   };
#define MDM_CALL_POINTER(name) decltype(&::name) name = nullptr;
#define MDM_CALL_BIND(name) &&library.bind(name, #name, why)

// The calls of the library `soname`; null, with the reason in `why`, when it
// cannot be loaded or lacks one of them.
template <class Calls>
std::shared_ptr<const Calls> loadCalls(const char* soname, std::string& why) {
  auto calls = std::make_shared<Calls>();
  calls->library = SharedLibrary::open(soname, why);
  if (!calls->library || !calls->bind(why)) return nullptr;
  return calls;
}

}  // namespace mdm
