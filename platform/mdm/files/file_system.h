// The file-system calls of the save path behind one seam: a test overrides
// the few it makes fail (a full disk, a failing rename, a folder or a file
// it may not write) and the rest run for real, without root. Each answers
// as its system call does: -1, or false, with errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace mdm {

class FileSystem {
 public:
  // The system's own calls.
  static FileSystem& system();
  virtual ~FileSystem() = default;

  // open(2), the descriptor kept above the standard streams.
  virtual int open(const std::string& path, int flags, mode_t mode = 0);
  // mkostemp(3) on `name`'s template, likewise.
  virtual int makeTemporary(std::string& name, int flags);
  // access(2) as the effective user (AT_EACCESS): what a write would be told.
  virtual int access(const std::string& path, int mode);
  virtual int lstat(const std::string& path, struct stat& info);
  virtual int fallocate(int fd, int mode, off_t offset, off_t length);
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
  // linkat(2) of an open file's /proc/self/fd link, following it.
  virtual int link(const std::string& from, const std::string& to);
  virtual int rename(const std::string& from, const std::string& to);

 protected:
  FileSystem() = default;
};

}  // namespace mdm
