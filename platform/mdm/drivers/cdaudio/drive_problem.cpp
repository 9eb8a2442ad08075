/*
 * Turns the errno of a failed open into a DriveProblem, and a DriveProblem into the sentence the
 * user reads. The two halves are separate, so a caller that finds a problem by other means, such
 * as a disc with data only, can use the text alone.
 */
#include "drive_problem.h"

#include <array>
#include <cerrno>

#include "language/detail_text.h"

namespace mdm {
namespace {

struct ProblemText {
  DriveProblem problem;
  const char* text;
};

constexpr std::array kTexts{
    ProblemText{DriveProblem::NoDisc, "no disc in the CD drive"},
    ProblemText{DriveProblem::DataOnly, "the disc in the CD drive holds data only, no audio"},
    ProblemText{DriveProblem::Busy, "the CD drive is in use by another program"},
    ProblemText{DriveProblem::NoPermission, "no permission to use the CD drive"},
};

}  // namespace

std::string driveProblemText(DriveProblem problem, const std::string& drive,
                             const std::string& group) {
  // Built in a fixed order: the problem, the group if one is known, the drive in brackets, then
  // the hint about images.
  DetailText text;
  for (const ProblemText& t : kTexts) {
    if (t.problem == problem) text.text(t.text);
  }
  if (problem == DriveProblem::NoPermission && !group.empty()) {
    text.text("; its users are in the group ").name(group);
  }
  text.text(" (").name(drive).text(")");
  // With no disc to play, an image of one plays instead.
  if (problem == DriveProblem::NoDisc) {
    text.text("; for an image: MMPM2_CDAUDIO=album.cue, or [cdaudio] device");
  }
  return text.text(".").str();
}

// On false `problem` is left as it was, so callers must test the result first.
bool driveProblemOf(int error, DriveProblem& problem) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      problem = DriveProblem::NoPermission;
      return true;
    case EBUSY:
      problem = DriveProblem::Busy;
      return true;
    case ENOMEDIUM:
      problem = DriveProblem::NoDisc;
      return true;
    default:
      return false;
  }
}

}  // namespace mdm
