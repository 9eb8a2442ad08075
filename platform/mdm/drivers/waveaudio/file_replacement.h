// A save's file, written in full before the target changes, so a failed or
// interrupted save never leaves a broken file where a good one was.
//
// As a rule the file is written beside its place and renamed there. The
// temporary has no name while it is written (O_TMPFILE; a mkstemp name where
// the file system has none), so it never follows or replaces a name someone
// else planted, and a signal that ends the process leaves nothing behind.
//
// A target with other hard links, or in a folder this process may not write
// but which it may write itself, is written in place instead, so every name
// sees the saved sound: the data goes to an unnamed temporary elsewhere
// first, then room for all of it is set aside in the target (a full disk
// fails there, before the target changes) and it is copied over.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace mdm {

// "Cannot save to PATH: REASON." in a text buffer's room.
std::string saveFailure(const std::string& path, std::string_view reason);

class FileReplacement {
 public:
  struct Owner {
    uid_t uid;
    gid_t gid;
  };

  // For the file `path` names, through its symbolic links, which stay; a
  // temporary written in place is made in `spareFolder`. Fails, with the
  // whole text, when the target is not a regular file, is one of this
  // process's standard streams or one of its descriptors' links, may not be
  // written, or when no temporary can be made.
  static std::optional<FileReplacement> begin(const std::string& path,
                                              const std::string& spareFolder, std::string& detail,
                                              FileSystem& files = FileSystem::system());
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();

  // Where the data is written.
  int fd() const { return fd_; }
  // Puts the written file in place. A replaced file's mode stays (a new
  // file's follows the umask), and so do its owner and group where this
  // process may give them. False, with the whole text, when it cannot.
  bool commit(std::string& detail);

 private:
  struct Target {
    std::string path;            // at the end of the links
    std::optional<mode_t> mode;  // where it exists
    std::optional<Owner> owner;  // where it exists
    dev_t device = 0;
    ino_t inode = 0;
    bool inPlace = false;
  };

  FileReplacement(std::string named, Target target, int fd, std::string name, FileSystem& files)
      : named_(std::move(named)),
        target_(std::move(target)),
        fd_(fd),
        name_(std::move(name)),
        files_(&files) {}
  bool replace(std::string& reason);
  bool writeInPlace(std::string& reason);

  std::string named_;  // as the caller named it
  Target target_;
  int fd_ = -1;
  std::string name_;  // the temporary's name, once it has one
  FileSystem* files_;
};

}  // namespace mdm
