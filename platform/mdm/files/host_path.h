// A script's name for a file as this host names it: the platform's scripts
// write C:\MMOS2\SOUNDS\BIGBEN.WAV, on file systems that ignore case.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "language/errors.h"

namespace mdm {

// Whether `written` begins with a drive letter ("C:"), which [drives] decides.
bool namesDrive(std::string_view written);

// The host's path for `written`: as written where that exists (a real name
// with a backslash in it too); else with its drive letter's folder from
// `drives` (a to z), its backslashes as slashes, and each part that does not
// exist matched without regard to case where exactly one entry of its folder
// matches; what is left unmatched stays as written. "." and ".." are taken
// as they are, so a name reaches no further than the same path typed out; a
// separator at the end stays, so the name still names a folder.
// CannotOpenFile, with `detail` naming the file as written, for a drive
// letter that `drives` lacks.
Err hostPath(std::string_view written, std::span<const std::string> drives, std::string& path,
             std::string& detail);

}  // namespace mdm
