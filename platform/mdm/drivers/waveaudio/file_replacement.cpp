#include "file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "audio/sound_open.h"
#include "files/file_kind.h"

namespace mdm {
namespace {

// Links followed before the chain counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;
constexpr mode_t kPermissions = 07777;

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The file at the end of `path`'s chain of symbolic links, which need not
// exist yet; its mode and owner when it does.
bool resolve(std::string path, std::string& target, std::optional<mode_t>& mode,
             std::optional<FileReplacement::Owner>& owner, std::string& reason) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
      }
      target = path;
      return true;
    }
    if (S_ISLNK(info.st_mode)) {
      std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
      const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
      if (size < 0) {
        reason = std::strerror(errno);
        return false;
      }
      link.resize(static_cast<size_t>(size));
      path = link.starts_with('/') ? link : folderOf(path) + "/" + link;
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      const std::string_view kind = fileKind(info.st_mode);
      reason =
          (kind.empty() ? std::string("not a file") : std::string(kind)) + ", not a regular file";
      return false;
    }
    target = path;
    mode = info.st_mode & kPermissions;
    owner = FileReplacement::Owner{info.st_uid, info.st_gid};
    return true;
  }
  reason = std::strerror(ELOOP);
  return false;
}

// A name in `folder` that nothing has, made of random letters: short, so a
// target's name of any allowed length still leaves room for it.
std::string freshName(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[10] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    // Unlikely; guessable then, but the link that follows never replaces anything.
    uint64_t now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::memcpy(random, &now, sizeof now);
  }
  std::string name = folder + "/.save-";
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name;
}

// The process's umask, read without changing it: umask() would change it
// for a moment for every thread. 022 where /proc does not say.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

std::optional<FileReplacement> FileReplacement::begin(const std::string& path,
                                                      std::string& reason) {
  std::string target;
  std::optional<mode_t> mode;
  std::optional<Owner> owner;
  if (!resolve(path, target, mode, owner, reason)) return std::nullopt;
  const std::string folder = folderOf(target);
  // A new file's mode: what open() would give, the umask applied.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return FileReplacement(target, fd, "", mode, owner);
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  // No unnamed files here: a mkstemp name, which only a signal can leave behind.
  std::string name = folder + "/.save-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (!mode) {
    // mkstemp makes 0600; a new file gets what the umask allows.
    mode = 0666 & ~currentUmask();
  }
  return FileReplacement(target, fd, name, mode, owner);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      mode_(other.mode_),
      owner_(other.owner_) {
  other.name_.clear();
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) ::unlink(name_.c_str());
}

bool FileReplacement::commit(std::string& reason) {
  const auto fail = [&](int error) {
    reason = std::strerror(error);
    return false;
  };
  // The replaced file's owner and group, as far as this process may give
  // them (root may, a member of the group may give the group): a save run as
  // root must not take a user's file from them. Before the mode, which a
  // change of owner can clear bits of.
  if (owner_ && ::fchown(fd_, owner_->uid, owner_->gid) != 0)
    (void)::fchown(fd_, static_cast<uid_t>(-1), owner_->gid);
  if (mode_ && ::fchmod(fd_, *mode_) != 0) return fail(errno);
  // On disk before it takes the old file's place: a crash then leaves the
  // old file or the new one, never an empty one.
  if (::fsync(fd_) != 0) return fail(errno);
  if (name_.empty()) {
    // Named only now, under a name nothing has: a link never replaces one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const std::string folder = folderOf(target_);
    for (int tries = 0; name_.empty(); ++tries) {
      std::string name = freshName(folder);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        name_ = std::move(name);
      else if (errno != EEXIST || tries == 100)
        return fail(errno);
    }
  }
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
  if (std::rename(name_.c_str(), target_.c_str()) != 0) return fail(errno);
  name_.clear();
  return true;
}

}  // namespace mdm
