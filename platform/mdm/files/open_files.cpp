/*
 * Tells whether the process already has a given file open by walking its own descriptors in
 * /proc/self/fd. A file held through holdFile turns up in that walk like one opened for reading,
 * and openInProcessText words the refusal.
 */
#include "files/open_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <memory>

#include "files/descriptor.h"
#include "language/detail_text.h"

namespace mdm {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

UniqueFd holdFile(const std::string& path) {
  return UniqueFd(aboveStandardStreams(::open(path.c_str(), O_PATH | O_CLOEXEC)));
}

bool openInProcess(const struct stat& info, int except, std::string& name) {
  if (!S_ISREG(info.st_mode)) return false;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc/self/fd"));
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view digits(entry->d_name);
    int fd = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    // "." and ".." do not parse as numbers and drop out here.
    if (error != std::errc{} || end != digits.data() + digits.size() || fd == except) continue;
    // Through its link, not its number: another thread may close the
    // descriptor meanwhile.
    const std::string link = "/proc/self/fd/" + std::string(digits);
    struct stat other {};
    // stat() follows the link to the open file itself, so a rename does not hide it; the directory
    // stream's own descriptor is passed over as not regular.
    if (::stat(link.c_str(), &other) != 0 || !S_ISREG(other.st_mode) ||
        other.st_dev != info.st_dev || other.st_ino != info.st_ino) {
      continue;
    }
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    // readlink() adds no terminating null, so n gives the length; when it fails, the link's path
    // is the name.
    name = n > 0 ? std::string(path, static_cast<size_t>(n)) : link;
    return true;
  }
  return false;
}

std::string openInProcessText(std::string_view what, std::string_view target,
                              std::string_view name) {
  return DetailText()
      .text("Cannot write " + std::string(what) + " to ")
      .name(target)
      .text(": the process has it open as ")
      .name(name)
      .text(".")
      .str();
}

}  // namespace mdm
