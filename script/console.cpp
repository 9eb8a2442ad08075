#include "console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Write errors are not reported: the run's result does not depend on them.
void writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, bytes, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
}

}  // namespace

Console::Console() : lineBuffered_(::isatty(1) == 1) {
  // A pipe that holds a whole buffer takes each write at once, so the reader
  // and this process do not take turns 64 KiB at a time. Best effort: on
  // anything but a pipe, or past the system's limit, it fails harmlessly.
  ::fcntl(1, F_SETPIPE_SZ, static_cast<int>(bufferSize));
}

void Console::out(std::string_view text) {
  if (text.size() > bufferSize - used_) {
    flush();
    if (text.size() > bufferSize) {
      writeAll(1, text.data(), text.size());
      return;
    }
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void Console::endLine() {
  out("\n");
  lineDone();
}

void Console::error(std::string_view text) {
  flush();
  writeAll(2, text.data(), text.size());
}

void Console::flush() {
  writeAll(1, buffer_, used_);
  used_ = 0;
}
