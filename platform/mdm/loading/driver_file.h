// A look at a driver file before the system loader maps it. The loader maps
// each segment as the file's headers describe it, without checking it against
// the file's length: a cut file (a copy that stopped short, a full disk) then
// kills the process with SIGBUS when the loader touches the missing pages.
#pragma once

#include <string>
#include <string_view>

#include "loading/shared_library.h"

namespace mdm {

// Why the shared object open on `fd` cannot be mapped safely, or empty text
// when nothing is wrong that the loader would not report itself. Files that
// are not ELF objects of this machine's class are left to the loader, whose
// own checks of them are safe.
std::string driverFileFault(int fd);

// One of libmdm's own shared objects (a driver, a module of one) at `path`:
// looked at first, then mapped for good (RTLD_NODELETE: what it made runs its
// code until the process ends). Empty, with the reason in `reason` (the
// loader's text less the file name it starts with), when it cannot be loaded.
SharedLibrary openOwnObject(const std::string& path, std::string& reason);

// "Cannot load the WHAT: REASON (FILE)." for one of those objects that did
// not load, or whose entry point did not answer. The reason is the problem:
// a long FILE loses its middle first.
std::string cannotLoad(std::string_view what, std::string_view reason, const std::string& file);

}  // namespace mdm
