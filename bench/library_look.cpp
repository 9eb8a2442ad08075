// What the look at a library before it loads costs against the load itself:
// the search for its file and those of the libraries it needs, then dlopen.
// Prints the two times in microseconds: "look dlopen". Once a process, as a
// driver pays it: a loaded library is not looked at again.
//
//   library_look SONAME
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

#include "loading/library_search.h"

namespace {

using Clock = std::chrono::steady_clock;

long long since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: library_look SONAME\n");
    return 2;
  }
  auto start = Clock::now();
  const std::string fault = mdm::libraryFault(argv[1]);
  const long long look = since(start);
  start = Clock::now();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  const long long load = since(start);
  if (!fault.empty() || library == nullptr) {
    std::fprintf(stderr, "library_look: %s cannot be loaded\n", argv[1]);
    return 1;
  }
  std::printf("%lld %lld\n", look, load);
  return 0;
}
