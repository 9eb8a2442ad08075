#include "files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/descriptor.h"

namespace mdm {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UniqueFd openRegular(const std::string& path, struct stat& info) {
  info = {};
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  UniqueFd fd(aboveStandardStreams(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  if (!fd) return {};
  if (::fstat(fd.get(), &info) != 0) {
    const int error = errno;
    info = {};
    fd = UniqueFd();
    errno = error;
    return {};
  }
  if (!S_ISREG(info.st_mode)) return {};
  // Of the flags F_SETFL can change, the open set only O_NONBLOCK.
  ::fcntl(fd.get(), F_SETFL, 0);
  return fd;
}

}  // namespace mdm
