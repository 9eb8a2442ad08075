// A file descriptor that closes itself, and the one way this library opens a
// file that must be a regular one: never waiting on a FIFO or a device.
#pragma once

#include <sys/stat.h>

#include <string>

namespace mdm {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// Opens `path` for reading when it is a regular file, which `info` then
// describes. Otherwise nothing stays open: when the file could not be opened
// or looked at, `info.st_mode` is 0 and errno says why; else `info` says
// what the file is.
UniqueFd openRegular(const std::string& path, struct stat& info);

}  // namespace mdm
