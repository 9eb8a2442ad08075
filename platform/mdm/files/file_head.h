// A file's first bytes, read at once: the headers of a usual sound file or
// driver lie in them, and each header read on its own is a system call, which
// a disc of many files pays for each of them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mdm {

// pread(2), taken up again when a signal cuts it short before it reads.
inline ssize_t preadSome(int fd, void* buffer, size_t count, uint64_t at) {
  ssize_t got = 0;
  do {
    got = ::pread(fd, buffer, count, static_cast<off_t>(at));
  } while (got < 0 && errno == EINTR);
  return got;
}

// `count` bytes at `at`, all of them, from the file open on `fd`.
inline bool readAt(int fd, void* buffer, size_t count, uint64_t at) {
  return preadSome(fd, buffer, count, at) == static_cast<ssize_t>(count);
}

class FileHead {
 public:
  // The file open on `fd`, `size` bytes long.
  FileHead(int fd, uint64_t size) : fd_(fd), size_(size) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(size, kBytes));
    const ssize_t got = preadSome(fd, bytes_.data(), want, 0);
    held_ = got > 0 ? static_cast<size_t>(got) : 0;
  }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  // As readAt: from the bytes held where they cover the range.
  bool read(void* into, size_t count, uint64_t at) const {
    if (count == 0) return true;  // `into` may then be null, as an empty vector's data()
    if (at <= held_ && count <= held_ - at) {
      std::memcpy(into, bytes_.data() + at, count);
      return true;
    }
    return readAt(fd_, into, count, at);
  }
  // Up to `count` bytes at `at`; how many there were.
  size_t readSome(void* into, size_t count, uint64_t at) const {
    if (at >= size_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - at));
    return read(into, count, at) ? count : 0;
  }

 private:
  static constexpr size_t kBytes = 4096;
  int fd_;
  uint64_t size_;
  std::array<unsigned char, kBytes> bytes_;
  size_t held_ = 0;
};

}  // namespace mdm
