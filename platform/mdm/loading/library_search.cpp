#include "loading/library_search.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "files/file_head.h"
#include "files/regular_file.h"
#include "language/detail_text.h"
#include "loading/driver_file.h"
#include "loading/elf_links.h"

namespace mdm {
namespace {

// No chain of libraries goes this deep; a loop of them is cut by `seen`.
constexpr int kMaxDepth = 64;
constexpr uint64_t kMaxCache = 64 << 20;
// Of an error text's 127 bytes, what a library's path may take.
constexpr size_t kPathRoom = 48;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A list of folders as RPATH, RUNPATH and LD_LIBRARY_PATH hold them: split
// at ':' (and ';' for the variable), an empty one being the current folder,
// $ORIGIN the folder of the object that names them.
std::vector<std::string> folders(const std::string& list, const std::string& origin,
                                 const char* separators) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(separators, start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    start = end + 1;
    for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
      for (size_t at; (at = folder.find(token)) != std::string::npos;)
        folder.replace(at, std::strlen(token), origin);
    }
    if (folder.find('$') != std::string::npos) continue;
    out.push_back(folder.empty() ? "." : folder);
  }
  return out;
}

// Where the system folders lie: a Debian loader looks only in the
// multiarch ones.
std::vector<std::string> systemFolders() {
#ifdef MDM_LIBRARY_ARCH
  return {"/lib/" MDM_LIBRARY_ARCH, "/usr/lib/" MDM_LIBRARY_ARCH};
#else
  return {"/lib", "/usr/lib"};
#endif
}

constexpr std::string_view kCacheMagic = "glibc-ld.so.cache1.1";
constexpr size_t kCacheHeader = 48;
constexpr size_t kCacheEntry = 24;

// /etc/ld.so.cache, mapped as the loader maps it: read into memory of its
// own, its fifty-odd kilobytes cost as many fresh pages. ldconfig replaces
// the file rather than rewrite it, so the mapping keeps the file it was made
// of. In its current format, its entries are 24 bytes after a 48-byte header,
// with their strings at offsets from the start of the file.
class Cache {
 public:
  Cache() {
    const UniqueFd fd(::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Its header is cachedPaths' to judge.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size == 0 || static_cast<uint64_t>(info.st_size) > kMaxCache) {
      return;
    }
    const auto size = static_cast<size_t>(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (map == MAP_FAILED) return;
    map_ = map;
    size_ = size;
  }
  ~Cache() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  // Empty without the file.
  std::string_view bytes() const { return {static_cast<const char*>(map_), size_}; }

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

std::vector<std::string> cachedPaths(std::string_view cache, const std::string& name) {
  std::vector<std::string> paths;
  if (cache.size() < kCacheHeader || !cache.starts_with(kCacheMagic)) return paths;
  uint32_t count = 0;
  std::memcpy(&count, cache.data() + kCacheMagic.size(), sizeof count);
  auto text = [&](uint32_t at) -> const char* {
    if (at >= cache.size() || cache.find('\0', at) == std::string_view::npos) return nullptr;
    return cache.data() + at;
  };
  for (uint64_t i = 0; i < count && kCacheHeader + (i + 1) * kCacheEntry <= cache.size(); ++i) {
    const char* entry = cache.data() + kCacheHeader + i * kCacheEntry;
    uint32_t key = 0;
    uint32_t value = 0;
    uint64_t hwcap = 0;
    std::memcpy(&key, entry + 4, sizeof key);
    std::memcpy(&value, entry + 8, sizeof value);
    std::memcpy(&hwcap, entry + 16, sizeof hwcap);
    // Entries for the glibc-hwcaps subfolders are marked in bit 62.
    if ((hwcap >> 62 & 1) != 0) continue;
    // The key is the name when it starts with it and ends there: no search
    // for the end of each key's text.
    const uint64_t end = uint64_t{key} + name.size();
    if (end >= cache.size() || cache.compare(key, name.size(), name) != 0 || cache[end] != '\0')
      continue;
    if (const char* path = text(value)) paths.emplace_back(path);
  }
  return paths;
}

namespace {

// Whether an object of that name is loaded already: dlopen then takes it.
// Told by the file names of the loaded objects, which for a library found
// by its soname is the soname: dlopen's own RTLD_NOLOAD searches the folders
// for a name it has not loaded, which is the cost this look is to save.
bool loaded(const std::string& name) {
  struct Look {
    std::string_view name;
    bool found = false;
  } look{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& l = *static_cast<Look*>(data);
        const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const size_t slash = path.rfind('/');
        l.found = (slash == std::string_view::npos ? path : path.substr(slash + 1)) == l.name;
        return l.found ? 1 : 0;
      },
      &look);
  return look.found;
}

struct Asker {
  ElfLinks links;
  std::string origin;
  std::vector<std::string> rpaths;  // its own, unless it has a RUNPATH, then its loaders'
  bool isMainProgram = false;
};

Asker askerAt(const std::string& path, const std::string& origin,
              const std::vector<std::string>& loaderRpaths) {
  Asker asker;
  asker.origin = origin;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      driverFileFault(fd.get()).empty()) {
    asker.links = readElfLinks(fd.get(), static_cast<uint64_t>(info.st_size));
  }
  if (!asker.links.hasRunpath) asker.rpaths = folders(asker.links.rpath, origin, ":");
  asker.rpaths.insert(asker.rpaths.end(), loaderRpaths.begin(), loaderRpaths.end());
  return asker;
}

std::string mainProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? folderOf(std::string(path, static_cast<size_t>(n))) : ".";
}

class Search {
 public:
  Search() : program_(askerAt("/proc/self/exe", mainProgramFolder(), {})) {
    program_.isMainProgram = true;
    const char* variable = std::getenv("LD_LIBRARY_PATH");
    if (variable != nullptr && getauxval(AT_SECURE) == 0)
      environment_ = folders(variable, program_.origin, ":;");
  }

  // The object this code is linked into, which asks dlopen.
  Asker self() const {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<const void*>(&libraryFault), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
      return program_;
    }
    const std::string path = map->l_name;
    return askerAt(path, folderOf(path), {});
  }

  // Checks `name` as `asker` needs it, and what it needs in turn.
  bool check(const std::string& name, const Asker& asker, int depth) {
    if (depth > kMaxDepth || !seen_.insert(name).second || loaded(name)) return true;
    const std::string path = find(name, asker);
    if (path.empty()) return true;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return true;
    if (std::string why = driverFileFault(fd.get()); !why.empty()) {
      fault = Fault{name, why, path, depth};
      return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return true;
    return checkNeeded(readElfLinks(fd.get(), static_cast<uint64_t>(info.st_size)), path, asker,
                       depth);
  }

  // Checks what the object at `path`, with `links`, loaded by `loader`, needs.
  bool checkNeeded(const ElfLinks& links, const std::string& path, const Asker& loader, int depth) {
    Asker asker;
    asker.links = links;
    asker.origin = folderOf(path);
    if (!links.hasRunpath) asker.rpaths = folders(links.rpath, asker.origin, ":");
    asker.rpaths.insert(asker.rpaths.end(), loader.rpaths.begin(), loader.rpaths.end());
    for (const std::string& needed : links.needed) {
      if (!check(needed, asker, depth + 1)) return false;
    }
    return true;
  }

  struct Fault {
    std::string name;    // the library's
    std::string reason;  // what is wrong with its file
    std::string path;    // the file's
    int depth = 0;       // 0 for the library asked for, 1 for one it needs...
  };
  Fault fault;

 private:
  // The first file in `folder` named `name` that is an object for this
  // process, or one the loader stops at with its own error.
  static bool takes(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return false;
    ElfW(Ehdr) header{};
    if (!readAt(fd.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
      return true;
    }
    return elfForThisProcess(header);
  }

  std::string find(const std::string& name, const Asker& asker) const {
    if (name.find('/') != std::string::npos) return name;
    auto inFolders = [&](const std::vector<std::string>& list) -> std::string {
      for (const std::string& folder : list) {
        std::string path = folder + "/" + name;
        if (takes(path)) return path;
      }
      return {};
    };
    std::string path;
    if (!asker.links.hasRunpath) {
      path = inFolders(asker.rpaths);
      if (path.empty() && !asker.isMainProgram) path = inFolders(program_.rpaths);
    }
    if (path.empty()) path = inFolders(environment_);
    if (path.empty() && asker.links.hasRunpath)
      path = inFolders(folders(asker.links.runpath, asker.origin, ":"));
    if (path.empty() && !asker.links.noDefaultFolders) {
      // Read once a search, however many libraries it looks for.
      if (!cache_) cache_.emplace();
      for (const std::string& cached : cachedPaths(cache_->bytes(), name)) {
        if (takes(cached)) return cached;
      }
      path = inFolders(systemFolders());
    }
    return path;
  }

  Asker program_;  // the main program
  std::vector<std::string> environment_;
  std::set<std::string> seen_;
  mutable std::optional<Cache> cache_;
};

}  // namespace

std::string libraryFault(const std::string& soname) {
  if (loaded(soname)) return {};
  Search search;
  if (search.check(soname, search.self(), 0)) return {};
  // The loader's own form, the problem first; a long folder loses its
  // middle, not the library's name.
  const Search::Fault& f = search.fault;
  return soname + (f.depth == 0 ? "" : " needs " + f.name) + ": " + f.reason + " (" +
         elideMiddle(f.path, kPathRoom) + ")";
}

std::string neededLibrariesFault(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  const ElfLinks links = readElfLinks(fd, static_cast<uint64_t>(info.st_size));
  // A driver mostly needs what is mapped already: then there is no search
  // to set up (the program's and this library's own files read).
  if (std::all_of(links.needed.begin(), links.needed.end(), loaded)) return {};
  Search search;
  if (search.checkNeeded(links, path, search.self(), 0)) return {};
  // The object's own path follows in its text: the library's would not fit.
  return search.fault.name + ": " + search.fault.reason;
}

}  // namespace mdm
