#include "loading/driver_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/descriptor.h"
#include "files/file_head.h"
#include "files/regular_file.h"
#include "language/detail_text.h"
#include "loading/library_search.h"

namespace mdm {
namespace {

// The end of [offset, offset + size), false when it passes 2^64.
bool endOf(uint64_t offset, uint64_t size, uint64_t& end) {
  return !__builtin_add_overflow(offset, size, &end);
}

std::string cutShort(uint64_t size, uint64_t needed) {
  return "cut short at " + std::to_string(size) + " of " + std::to_string(needed) + " bytes";
}

}  // namespace

std::string driverFileFault(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const auto size = static_cast<uint64_t>(info.st_size);
  // The ELF header and the program headers, in one read where they lie in
  // the file's first bytes, as a linker puts them.
  const FileHead file(fd, size);
  ElfW(Ehdr) header{};
  if (size < sizeof header || !file.read(&header, sizeof header, 0)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr))) {
    return {};
  }
  uint64_t needed = 0;
  if (!endOf(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), needed))
    return "its program headers are damaged";
  if (needed > size) return cutShort(size, needed);
  // At most 65535 headers of 56 bytes.
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!file.read(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
    return "its program headers cannot be read";
  for (const ElfW(Phdr) & segment : segments) {
    uint64_t end = 0;
    if (!endOf(segment.p_offset, segment.p_filesz, end)) return "its program headers are damaged";
    needed = std::max(needed, end);
  }
  if (needed > size) return cutShort(size, needed);
  return {};
}

SharedLibrary openOwnObject(const std::string& path, std::string& reason) {
  // A file that cannot even be opened is left to dlopen, whose text says why.
  if (const UniqueFd fd(
          aboveStandardStreams(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)));
      fd) {
    reason = driverFileFault(fd.get());
    if (!reason.empty()) return {};
    // The libraries it needs are mapped before it, and as blindly.
    reason = neededLibrariesFault(fd.get(), path);
    if (!reason.empty()) return {};
  }
  return SharedLibrary::openPath(path, reason);
}

std::string cannotLoad(std::string_view what, std::string_view reason, const std::string& file) {
  return DetailText()
      .text("Cannot load the ")
      .text(what)
      .text(": ")
      .text(reason)
      .text(" (")
      .name(file)
      .text(").")
      .str();
}

}  // namespace mdm
