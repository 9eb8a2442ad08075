// A file written in full beside its place, then put there in one rename, so
// a failed or interrupted save never leaves a broken file where a good one
// was. The temporary has no name while it is written (O_TMPFILE; a mkstemp
// name where the file system has none), so it never follows or replaces a
// name someone else planted, and a signal that ends the process leaves
// nothing behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace mdm {

class FileReplacement {
 public:
  struct Owner {
    uid_t uid;
    gid_t gid;
  };

  // For the file `path` names, through its symbolic links, which stay. Fails,
  // with the reason, when that exists and is not a regular file, or when no
  // temporary can be made in its folder.
  static std::optional<FileReplacement> begin(const std::string& path, std::string& reason);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();

  // Where the data is written.
  int fd() const { return fd_; }
  // Puts the written file in place, with the mode of the file it replaces (a
  // new file's mode follows the umask) and, where this process may give
  // them, its owner and group; false, with the reason, when it cannot.
  bool commit(std::string& reason);

 private:
  FileReplacement(std::string target, int fd, std::string name, std::optional<mode_t> mode,
                  std::optional<Owner> owner)
      : target_(std::move(target)), fd_(fd), name_(std::move(name)), mode_(mode), owner_(owner) {}

  std::string target_;
  int fd_ = -1;
  std::string name_;            // the temporary's name, once it has one
  std::optional<mode_t> mode_;  // the replaced file's
  std::optional<Owner> owner_;  // the replaced file's
};

}  // namespace mdm
