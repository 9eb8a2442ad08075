#include "loading/driver_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "files/descriptor.h"
#include "language/detail_text.h"
#include "language/text.h"
#include "loading/driver_file.h"

namespace mdm {
namespace {

constexpr std::string_view kSuffix = ".so";
constexpr std::string_view kInstance = "01";
constexpr size_t kMaxTypeName = 32;

// A file name that can only name a driver in the folder: plain ASCII
// letters, digits, '-' and '_', so no name a script gives ever leaves it.
bool driverName(std::string_view name) {
  if (name.empty() || name.size() > kMaxTypeName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return isDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z') || c == '-' || c == '_';
  });
}

// The folder's listing, its descriptor kept above the standard streams.
DIR* openFolder(const std::string& folder) {
  if (folder.empty()) return nullptr;
  const int fd = aboveStandardStreams(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return dir;
}

// A regular file, or a link to one, as the folder's listing names it.
bool regularFile(DIR* folder, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::fstatat(::dirfd(folder), entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

DriverLoader::DriverLoader(std::string folder) : folder_(std::move(folder)) {}

std::string DriverLoader::besideThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&DriverLoader::besideThisLibrary), &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  // The loader names libmdm as the program's RUNPATH found it (bin/../lib):
  // the real path makes the error texts short and plain. realpath(3), not
  // std::filesystem: every program that opens a device pays for this.
  const std::string_view named(info.dli_fname);
  const size_t slash = named.rfind('/');
  if (slash == std::string_view::npos) return "mmpm2";
  const std::string folder(named.substr(0, std::max<size_t>(slash, 1)));
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string beside(real);
  std::free(real);
  if (!beside.ends_with('/')) beside += '/';
  return beside + "mmpm2";
}

const std::string& DriverLoader::folder() {
  if (locate_ != nullptr) {
    folder_ = locate_();
    locate_ = nullptr;
  }
  return folder_;
}

void DriverLoader::add(std::span<const DeviceType> types) {
  for (const DeviceType& t : types) added_.push_back(&t);
  names_.reset();
}

const std::vector<std::string>& DriverLoader::names() {
  if (names_) return *names_;
  std::vector<std::string> names;
  for (const DeviceType* t : added_) names.emplace_back(t->name);
  // readdir(3), not std::filesystem: every program that opens a device pays for this.
  if (DIR* dir = openFolder(folder()); dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view file(entry->d_name);
      if (!file.ends_with(kSuffix)) continue;
      const std::string_view name = file.substr(0, file.size() - kSuffix.size());
      if (driverName(name) && regularFile(dir, *entry)) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return asciiLower(x) < asciiLower(y);
    });
  });
  // A type linked in-process hides a driver file of the same name.
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return iequals(a, b); }),
              names.end());
  names_ = std::move(names);
  return *names_;
}

// Each type is installed once, as TYPE01: the name sysinfo's installname
// gives, which scripts open by. Empty for another name.
std::string_view DriverLoader::bareName(std::string_view name) {
  return name.size() > kInstance.size() && name.ends_with(kInstance)
             ? name.substr(0, name.size() - kInstance.size())
             : std::string_view{};
}

// Whether the driver file named `file` is the type `name` asks for.
bool DriverLoader::answers(std::string_view file, std::string_view name) {
  return iequals(file, name) || iequals(file, bareName(name));
}

std::optional<std::string> DriverLoader::knownAtOnce(std::string_view name) {
  if (names_ || folder().empty()) return std::nullopt;
  // The bare name first: it sorts first in the listing too.
  for (const std::string_view candidate : {bareName(name), name}) {
    if (!driverName(candidate)) continue;
    std::string file(candidate);
    std::transform(file.begin(), file.end(), file.begin(), asciiLower);
    struct stat info {};
    const std::string path = folder() + "/" + file + std::string(kSuffix);
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return file;
  }
  return std::nullopt;
}

std::optional<std::string> DriverLoader::known(std::string_view name) {
  for (const std::string& n : names()) {
    if (answers(n, name)) return n;
  }
  return std::nullopt;
}

Err DriverLoader::find(std::string_view name, const DeviceType*& type, std::string& detail) {
  type = nullptr;
  for (const DeviceType* t : added_) {
    if (iequals(t->name, name) || iequals(t->installName, name)) {
      type = t;
      return Err::Ok;
    }
  }
  // A loaded driver serves on if its file goes.
  for (const auto& [file, loaded] : loaded_) {
    if (answers(file, name)) {
      type = loaded;
      return Err::Ok;
    }
  }
  std::optional<std::string> file = knownAtOnce(name);
  if (!file) file = known(name);
  if (!file) {
    DetailText text;
    text.text("\"").name(name).text("\" is not a device type");
    if (driverName(name) && !folder().empty()) {
      text.text(": no ").name(std::string(name) + std::string(kSuffix)).text(" in ").name(folder());
    }
    detail = text.text(".").str();
    return Err::UnknownDeviceType;
  }
  return load(*file, type, detail);
}

Err DriverLoader::load(const std::string& name, const DeviceType*& type, std::string& detail) {
  const std::string file = folder() + "/" + name + std::string(kSuffix);
  // Local: each driver keeps its own copy of the shared helpers. Never
  // unloaded: open devices, and threads a driver may start, run its code
  // until the process ends.
  std::string reason;
  const SharedLibrary driver = openOwnObject(file, reason);
  if (!driver) {
    detail = cannotLoad(name + " driver", reason, file);
    return Err::DriverNotLoaded;
  }
  DriverEntryPoint entry = nullptr;
  const DeviceType* found = driver.bind(entry, kDriverEntryPoint, reason) ? entry() : nullptr;
  if (found == nullptr || !iequals(found->name, name) || found->open == nullptr) {
    detail = cannotLoad(
        name + " driver",
        entry == nullptr ? "no entry point " + std::string(kDriverEntryPoint) : "not its type",
        file);
    return Err::DriverNotLoaded;
  }
  loaded_.emplace(name, found);
  type = found;
  return Err::Ok;
}

}  // namespace mdm
