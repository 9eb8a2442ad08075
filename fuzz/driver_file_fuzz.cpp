// A driver file from raw bytes, as the driver loader looks at it before the
// system loader maps it, then at the libraries it needs and where it says
// they are. Nothing may crash, hang or read out of range, and a fault found
// is a short text for the 128-byte error buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "loading/driver_file.h"
#include "loading/elf_links.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::scratchFolder() + "/driver.so";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  const std::string fault = mdm::driverFileFault(fd);
  if (fault.empty()) {
    const mdm::ElfLinks links = mdm::readElfLinks(fd, size);
    for (const std::string& name : links.needed) {
      if (name.find('\0') != std::string::npos) std::abort();
    }
  }
  ::close(fd);
  if (fault.size() > 64) std::abort();
  return 0;
}
