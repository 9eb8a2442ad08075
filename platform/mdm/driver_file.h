// A look at a driver file before the system loader maps it. The loader maps
// each segment as the file's headers describe it, without checking it against
// the file's length: a cut file (a copy that stopped short, a full disk) then
// kills the process with SIGBUS when the loader touches the missing pages.
#pragma once

#include <string>

namespace mdm {

// Why the shared object open on `fd` cannot be mapped safely, or empty text
// when nothing is wrong that the loader would not report itself. Files that
// are not ELF objects of this machine's class are left to the loader, whose
// own checks of them are safe.
std::string driverFileFault(int fd);

}  // namespace mdm
