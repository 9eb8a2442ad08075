// Descriptors this library opens never take 0, 1 or 2: a program started
// with a standard stream closed would write its output into our file.
#pragma once

namespace mdm {

// `fd`, or a close-on-exec copy of it at 3 or above when it is 0, 1 or 2 (the
// low one is then closed). -1, with errno, when `fd` is -1 or cannot be moved.
int aboveStandardStreams(int fd);

}  // namespace mdm
