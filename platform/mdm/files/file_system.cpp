/*
 * Passes each call of the seam on to the matching system or library function and returns its
 * answer; only the descriptors that open and makeTemporary obtain go through aboveStandardStreams
 * first.
 */
#include "files/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files/descriptor.h"

namespace mdm {

FileSystem& FileSystem::system() {
  // No state: one for the process, as every caller shares the same system.
  static FileSystem real;
  return real;
}

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
  return aboveStandardStreams(::open(path.c_str(), flags, mode));
}

int FileSystem::makeTemporary(std::string& name, int flags) {
  // mkostemp writes the name it chose over the X's at the end of the template, in the caller's
  // string, so afterwards `name` is the path of the new file.
  return aboveStandardStreams(::mkostemp(name.data(), flags));
}

int FileSystem::access(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
}

int FileSystem::lstat(const std::string& path, struct stat& info) {
  return ::lstat(path.c_str(), &info);
}

int FileSystem::fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}

ssize_t FileSystem::pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int FileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int FileSystem::fsync(int fd) { return ::fsync(fd); }

int FileSystem::link(const std::string& from, const std::string& to) {
  // Without AT_SYMLINK_FOLLOW, linkat would work on the symbolic link itself. Unlike rename, it
  // does not replace an existing `to` but fails with EEXIST.
  return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
}

int FileSystem::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

}  // namespace mdm
