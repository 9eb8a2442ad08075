/*
 * Moves a low descriptor to 3 or above, keeping fcntl's errno through the close that follows.
 */
#include "files/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mdm {

int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

}  // namespace mdm
