// What a file that is not a regular one is, for an error text.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace mdm {

// "a folder", "a FIFO", ...; empty for a kind with no name.
inline std::string_view fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return {};
}

}  // namespace mdm
