// The files the process has open, for a writer that must not write over one
// of them: a movie or sound file a device reads, another device's output,
// a script being run. Compared by device and inode, so no name, link or
// symlink to the file escapes.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "files/regular_file.h"

namespace mdm {

// A descriptor that only holds `path`'s file (O_PATH), for a device that
// reads it by name later or not at all once it is open: so the process's
// descriptors name every file its devices use. Empty when it cannot be had.
UniqueFd holdFile(const std::string& path);

// Whether the process has the regular file that `info` describes open on a
// descriptor other than `except`; `name` is then the path it is open by.
bool openInProcess(const struct stat& info, int except, std::string& name);

// "Cannot write WHAT to TARGET: the process has it open as NAME."
std::string openInProcessText(std::string_view what, std::string_view target,
                              std::string_view name);

}  // namespace mdm
