#include "sound_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mdm {
namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISCHR(mode)) return "a character device, not a file";
  if (S_ISBLK(mode)) return "a block device, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  return "not a regular file";
}

}  // namespace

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

UniqueFd openRegularFile(const std::string& path, uint64_t& size, std::string& why,
                         OpenFailure* failure) {
  OpenFailure ignored;
  if (failure == nullptr) failure = &ignored;
  *failure = OpenFailure::System;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    why = std::strerror(errno);
    return {};
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    why = kindOf(st.st_mode);
    *failure = OpenFailure::NotRegular;
    return {};
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  *failure = OpenFailure::None;
  return fd;
}

SndfileHandle openSound(const std::string& path, SF_INFO& info, std::string& why,
                        OpenFailure* failure) {
  uint64_t size = 0;
  UniqueFd fd = openRegularFile(path, size, why, failure);
  if (!fd) return nullptr;
  info = SF_INFO{};
  SndfileHandle sound(sf_open_fd(fd.get(), SFM_READ, &info, SF_TRUE));
  if (!sound) {
    why = sf_strerror(nullptr);
    if (failure != nullptr) *failure = OpenFailure::NotSound;
    return nullptr;
  }
  fd.release();  // libsndfile closes it with the handle
  return sound;
}

}  // namespace mdm
