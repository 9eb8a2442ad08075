#include "file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "files/file_kind.h"
#include "files/regular_file.h"
#include "language/detail_text.h"

namespace mdm {
namespace {

// Links followed before the chain counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;
constexpr mode_t kPermissions = 07777;
constexpr size_t kCopyBlock = size_t{1} << 18;

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A folder of /proc, whose links (a process's descriptors, its current
// folder) lead to whatever is open there: a standard stream's file would be
// replaced.
bool inProc(const std::string& folder) {
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) return false;
  const std::string_view path(real);
  return path == "/proc" || path.starts_with("/proc/");
}

// The standard stream, if any, that is the file `info` describes.
std::string_view standardStream(const struct stat& info) {
  static constexpr std::string_view kNames[] = {"input", "output", "error"};
  for (int fd = 0; fd < 3; ++fd) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino)
      return kNames[fd];
  }
  return {};
}

std::string notWritable(const std::string& folder) {
  return DetailText()
      .text("Cannot save in ")
      .name(folder)
      .text(": the folder is not writable.")
      .str();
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
mode_t currentUmask(FileSystem& files) {
  const UniqueFd fd(files.open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  std::string status(8192, '\0');
  const ssize_t got = fd ? ::read(fd.get(), status.data(), status.size()) : -1;
  status.resize(got > 0 ? static_cast<size_t>(got) : 0);
  const size_t at = status.find("\nUmask:");
  if (at == std::string::npos) return 022;
  return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
}

// An unnamed file in `folder`: -1 with errno when it cannot be made, -2 when
// its file system has no unnamed files.
int unnamedFile(FileSystem& files, const std::string& folder, int access, mode_t mode) {
  const int fd = files.open(folder, O_TMPFILE | access | O_CLOEXEC, mode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  return -2;
}

}  // namespace

std::string saveFailure(const std::string& path, std::string_view reason) {
  return DetailText().text("Cannot save to ").name(path).text(": ").text(reason).text(".").str();
}

std::optional<FileReplacement> FileReplacement::begin(const std::string& path,
                                                      const std::string& spareFolder,
                                                      std::string& detail, FileSystem& files) {
  const auto refuse = [&](std::string_view reason) {
    detail = saveFailure(path, reason);
    return std::nullopt;
  };
  // The file at the end of the chain of symbolic links, which need not exist yet.
  Target target;
  struct stat info {};
  int links = 0;
  for (std::string at = path;;) {
    if (files.lstat(at, info) != 0) {
      if (errno != ENOENT) return refuse(std::strerror(errno));
      info = {};
      target.path = at;
      break;
    }
    if (S_ISLNK(info.st_mode)) {
      if (inProc(folderOf(at))) return refuse("it leads to an open descriptor, not a file");
      if (++links > kMaxLinks) return refuse(std::strerror(ELOOP));
      std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
      const ssize_t size = ::readlink(at.c_str(), link.data(), link.size());
      if (size < 0) return refuse(std::strerror(errno));
      link.resize(static_cast<size_t>(size));
      at = link.starts_with('/') ? link : folderOf(at) + "/" + link;
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      const std::string_view kind = fileKind(info.st_mode);
      return refuse((kind.empty() ? std::string("not a file") : std::string(kind)) +
                    ", not a regular file");
    }
    target.path = at;
    target.mode = info.st_mode & kPermissions;
    target.owner = Owner{info.st_uid, info.st_gid};
    break;
  }
  target.device = info.st_dev;
  target.inode = info.st_ino;
  const bool exists = target.mode.has_value();
  if (const std::string_view stream = exists ? standardStream(info) : ""; !stream.empty())
    return refuse("it is this process's standard " + std::string(stream));

  // Refused as a write to it would be: the rename could replace what the
  // user may not write (and in a folder without the sticky bit, take it).
  const std::string folder = folderOf(target.path);
  const bool folderWritable = files.access(folder, W_OK | X_OK) == 0;
  const int folderError = errno;
  if (exists && files.access(target.path, W_OK) != 0) {
    if (errno != EACCES) return refuse(std::strerror(errno));
    if (!folderWritable && folderError == EACCES) {
      detail = notWritable(folder);
      return std::nullopt;
    }
    return refuse("the file is read-only");
  }
  if (!folderWritable && folderError != EACCES) return refuse(std::strerror(folderError));
  // Other names of it would keep the old sound after a rename; a folder that
  // takes no temporary still lets the file itself be written.
  target.inPlace = exists && (info.st_nlink > 1 || !folderWritable);
  if (!folderWritable && !target.inPlace) {
    detail = notWritable(folder);
    return std::nullopt;
  }

  if (target.inPlace) {
    int fd = unnamedFile(files, spareFolder, O_RDWR, 0600);
    if (fd == -2) {
      std::string name = spareFolder + "/.save-XXXXXX";
      fd = files.makeTemporary(name, O_CLOEXEC);
      if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) {
      detail = DetailText()
                   .text("Cannot save to ")
                   .name(path)
                   .text(": no temporary in ")
                   .name(spareFolder)
                   .text(": ")
                   .text(std::strerror(errno))
                   .text(".")
                   .str();
      return std::nullopt;
    }
    return FileReplacement(path, std::move(target), fd, "", files);
  }
  // A new file's mode: what open() would give, the umask applied.
  int fd = unnamedFile(files, folder, O_WRONLY, 0666);
  if (fd >= 0) return FileReplacement(path, std::move(target), fd, "", files);
  if (fd == -1) return refuse(std::strerror(errno));
  // No unnamed files here: a mkstemp name, which only a signal can leave behind.
  std::string name = folder + "/.save-XXXXXX";
  fd = files.makeTemporary(name, O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  // mkstemp makes 0600; a new file gets what the umask allows.
  if (!target.mode) target.mode = 0666 & ~currentUmask(files);
  return FileReplacement(path, std::move(target), fd, name, files);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : named_(std::move(other.named_)),
      target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      files_(other.files_) {
  other.name_.clear();
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) ::unlink(name_.c_str());
}

bool FileReplacement::commit(std::string& detail) {
  std::string reason;
  if (target_.inPlace ? writeInPlace(reason) : replace(reason)) return true;
  detail = saveFailure(named_, reason);
  return false;
}

bool FileReplacement::replace(std::string& reason) {
  const auto fail = [&](int error) {
    reason = std::strerror(error);
    return false;
  };
  // The replaced file's owner and group, as far as this process may give
  // them (root may, a member of the group may give the group): a save run as
  // root must not take a user's file from them. Before the mode, which a
  // change of owner can clear bits of.
  if (target_.owner && ::fchown(fd_, target_.owner->uid, target_.owner->gid) != 0)
    (void)::fchown(fd_, static_cast<uid_t>(-1), target_.owner->gid);
  if (target_.mode && ::fchmod(fd_, *target_.mode) != 0) return fail(errno);
  // On disk before it takes the old file's place: a crash then leaves the
  // old file or the new one, never an empty one.
  if (files_->fsync(fd_) != 0) return fail(errno);
  if (name_.empty()) {
    // Named only now, under a name nothing has: a link never replaces one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const std::string folder = folderOf(target_.path);
    for (int tries = 0; name_.empty(); ++tries) {
      std::string name = freshName(folder);
      if (files_->link(self, name) == 0)
        name_ = std::move(name);
      else if (errno != EEXIST || tries == 100)
        return fail(errno);
    }
  }
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
  if (files_->rename(name_, target_.path) != 0) return fail(errno);
  name_.clear();
  return true;
}

bool FileReplacement::writeInPlace(std::string& reason) {
  bool touched = false;
  const auto fail = [&](std::string_view why) {
    reason = touched ? "the file is left part written: " + std::string(why) : std::string(why);
    return false;
  };
  struct stat written {};
  if (::fstat(fd_, &written) != 0) return fail(std::strerror(errno));
  const off_t size = written.st_size;
  const UniqueFd out(
      files_->open(target_.path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!out) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(out.get(), &info) != 0) return fail(std::strerror(errno));
  if (info.st_dev != target_.device || info.st_ino != target_.inode)
    return fail("another file took its place while it was saved");
  // Room for all of it, before a byte changes: a full disk fails here.
  if (size > 0 && files_->fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    if (errno == EOPNOTSUPP)
      return fail("its file system cannot set room aside to write it in place");
    return fail(std::strerror(errno));
  }
  std::vector<char> block(kCopyBlock);
  for (off_t at = 0; at < size;) {
    const ssize_t got =
        ::pread(fd_, block.data(), static_cast<size_t>(std::min<off_t>(size - at, kCopyBlock)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail(got < 0 ? std::strerror(errno) : "the temporary ended early");
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = files_->pwrite(out.get(), block.data() + done,
                                       static_cast<size_t>(got - done), at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(std::strerror(n < 0 ? errno : ENOSPC));
      touched = true;
      done += n;
    }
    at += got;
  }
  touched = true;  // a shorter file keeps the old tail until it is cut
  if (files_->ftruncate(out.get(), size) != 0) return fail(std::strerror(errno));
  if (files_->fsync(out.get()) != 0) return fail(std::strerror(errno));
  return true;
}

}  // namespace mdm
