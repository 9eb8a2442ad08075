/*
 * Keeps descriptors off the standard streams and works within the process's limit on open ones.
 */
#include "files/descriptor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace mdm {

int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // close() may overwrite errno, and the caller needs the reason a failed move left.
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

void makeRoomForDevices(size_t devices) {
  rlimit limit{};
  // With a soft limit of 1024, 511 devices change nothing; 512 raise it if the hard one is higher.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max ||
      2 * devices < limit.rlim_cur)
    return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool descriptorsExhausted(uint64_t& limit) {
  rlimit l{};
  limit = ::getrlimit(RLIMIT_NOFILE, &l) == 0 ? l.rlim_cur : 0;
  const int fd = ::open("/", O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EMFILE;
}

}  // namespace mdm
