// Descriptors this library opens never take 0, 1 or 2: a program started
// with a standard stream closed would write its output into our file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mdm {

// `fd`, or a close-on-exec copy of it at 3 or above when it is 0, 1 or 2 (the
// low one is then closed). -1, with errno, when `fd` is -1 or cannot be moved.
int aboveStandardStreams(int fd);

// Every device holds a descriptor or more, so the process's descriptors
// bound how many are open. When `devices` take half the soft limit, it is
// raised to the hard one (the soft one is kept low for programs that use
// select(), which a thousand devices are past anyway); a process starved of
// descriptors for other reasons is left as it is.
void makeRoomForDevices(size_t devices);

// Whether the process has no descriptor left (EMFILE); its soft limit in
// `limit`.
bool descriptorsExhausted(uint64_t& limit);

}  // namespace mdm
