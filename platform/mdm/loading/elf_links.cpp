#include "loading/elf_links.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/file_head.h"

namespace mdm {
namespace {

// A dynamic section of more entries, or a string table larger, is not one a
// linker makes; it is read no further.
constexpr uint64_t kMaxDynamic = 1 << 16;
constexpr uint64_t kMaxStrings = 16 << 20;

constexpr uint16_t kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    EM_NONE;  // not told apart: the class alone decides
#endif

// The file offset of virtual address `address`, from the loadable segment
// that holds it, with the bytes of that segment from there on in `room`.
bool fileOffset(const std::vector<ElfW(Phdr)>& segments, uint64_t address, uint64_t& offset,
                uint64_t& room) {
  for (const ElfW(Phdr) & s : segments) {
    if (s.p_type != PT_LOAD || address < s.p_vaddr || address - s.p_vaddr >= s.p_filesz) continue;
    offset = s.p_offset + (address - s.p_vaddr);
    room = s.p_filesz - (address - s.p_vaddr);
    return true;
  }
  return false;
}

}  // namespace

bool elfForThisProcess(const ElfW(Ehdr) & header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
         (kMachine == EM_NONE || header.e_machine == kMachine);
}

ElfLinks readElfLinks(int fd, uint64_t size) {
  ElfLinks links;
  const FileHead file(fd, size);
  ElfW(Ehdr) header{};
  if (size < sizeof header || !file.read(&header, sizeof header, 0) || !elfForThisProcess(header) ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
    return links;
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!file.read(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
    return links;
  const auto dynamic = std::find_if(segments.begin(), segments.end(),
                                    [](const ElfW(Phdr) & s) { return s.p_type == PT_DYNAMIC; });
  if (dynamic == segments.end()) return links;
  const uint64_t count = std::min<uint64_t>(dynamic->p_filesz / sizeof(ElfW(Dyn)), kMaxDynamic);
  if (count == 0) return links;
  std::vector<ElfW(Dyn)> entries(count);
  if (!file.read(entries.data(), count * sizeof(ElfW(Dyn)), dynamic->p_offset)) return links;

  uint64_t table = 0;
  uint64_t tableSize = 0;
  bool hasTable = false;
  bool hasRpath = false;
  uint64_t rpath = 0;
  uint64_t runpath = 0;
  std::vector<uint64_t> needed;
  for (const ElfW(Dyn) & entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    const uint64_t value = entry.d_un.d_val;
    switch (entry.d_tag) {
      case DT_STRTAB:
        table = value;
        hasTable = true;
        break;
      case DT_STRSZ:
        tableSize = value;
        break;
      case DT_NEEDED:
        needed.push_back(value);
        break;
      case DT_RPATH:
        rpath = value;
        hasRpath = true;
        break;
      case DT_RUNPATH:
        runpath = value;
        links.hasRunpath = true;
        break;
      case DT_FLAGS_1:
        links.noDefaultFolders = (value & DF_1_NODEFLIB) != 0;
        break;
      default:
        break;
    }
  }
  uint64_t offset = 0;
  uint64_t room = 0;
  if (!hasTable || !fileOffset(segments, table, offset, room)) return {};
  tableSize = std::min({tableSize, room, kMaxStrings});
  // Each string read on its own: a large library's table is hundreds of
  // kilobytes of symbol names, of which a few dozen bytes are wanted. One
  // that starts outside the table or runs past its end makes the whole
  // section suspect.
  bool sane = true;
  auto at = [&](uint64_t index) -> std::string {
    std::string text;
    char chunk[256];
    while (sane) {
      const uint64_t from = index + text.size();
      if (from >= tableSize) break;
      const auto want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, tableSize - from));
      const size_t got = file.readSome(chunk, want, offset + from);
      const auto end = static_cast<const char*>(std::memchr(chunk, '\0', got));
      text.append(chunk, end != nullptr ? static_cast<size_t>(end - chunk) : got);
      if (end != nullptr) return text;
      if (got < want) break;
    }
    sane = false;
    return {};
  };
  for (const uint64_t index : needed) links.needed.push_back(at(index));
  if (hasRpath) links.rpath = at(rpath);
  if (links.hasRunpath) links.runpath = at(runpath);
  if (!sane) return {};
  return links;
}

}  // namespace mdm
