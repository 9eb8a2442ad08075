// What a shared object's dynamic section says about the libraries it needs
// and where the system loader is to look for them, read from the file before
// anything maps it.
#pragma once

#include <elf.h>
#include <link.h>

#include <string>
#include <vector>

namespace mdm {

// Whether an object with this ELF header is one the system loader would take
// for this process: its class and machine. Others it passes over in a search.
bool elfForThisProcess(const ElfW(Ehdr) & header);

struct ElfLinks {
  std::vector<std::string> needed;  // DT_NEEDED, in order
  std::string rpath;                // DT_RPATH, ignored where there is a RUNPATH
  std::string runpath;              // DT_RUNPATH
  bool hasRunpath = false;
  bool noDefaultFolders = false;  // DF_1_NODEFLIB
};

// The links of the ELF object open on `fd`, `size` bytes long, whose segments
// lie within it (driverFileFault found nothing): empty for an object without
// a dynamic section or one that does not read sanely; the loader speaks for
// those itself.
ElfLinks readElfLinks(int fd, uint64_t size);

}  // namespace mdm
