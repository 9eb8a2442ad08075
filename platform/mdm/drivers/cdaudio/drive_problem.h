// What keeps a drive from playing, told so that the user can act on it, the
// drive named.
#pragma once

#include <string>

namespace mdm {

enum class DriveProblem : uint8_t { NoDisc, DataOnly, Busy, NoPermission };

// `group` is the group whose users may use the drive (cdrom), if known.
std::string driveProblemText(DriveProblem problem, const std::string& drive,
                             const std::string& group = {});

// The problem an errno from opening the drive means; false for others.
bool driveProblemOf(int error, DriveProblem& problem);

}  // namespace mdm
