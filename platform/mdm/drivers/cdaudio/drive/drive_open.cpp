/*
 * Opens a CD drive through libcdio and hands the open handle to the backend the output setting
 * calls for: the drive's own analog playback, or digital reading with the factory given in
 * `readers`. When libcdio fails, the device is opened a second time with a plain system call, and
 * its errno is turned into a text the user can act on. If that tells nothing, the text falls back
 * to libcdio's own reason.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "digital_drive.h"
#include "drive_backend.h"
#include "drive_open_impl.h"
#include "drive_problem.h"
#include "files/descriptor.h"
#include "language/detail_text.h"
#include "module.h"

namespace mdm {
namespace {

std::string groupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // A gid with no entry returns 0 and leaves `found` null, so both are tested. `gr_name` points
  // into `buffer`; returning a std::string copies it before the buffer goes.
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  return found->gr_name;
}

// libcdio says only that it could not open the drive; the system says why,
// in terms a user can act on: no permission, busy, no disc.
bool problemOpening(const std::string& source, std::string& detail) {
  // An empty source stands for libcdio's default drive, so there is no path to try.
  if (source.empty()) return false;
  const int fd = aboveStandardStreams(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  // Kept at once, since stat and getgrgid_r below may change errno; it is put back before
  // returning.
  const int error = errno;
  DriveProblem problem{};
  if (!driveProblemOf(error, problem)) return false;
  struct stat st {};
  // The group is looked up for a permission problem only, and gid 0 is passed over, so no text
  // points a user to root's group.
  const std::string group =
      problem == DriveProblem::NoPermission && ::stat(source.c_str(), &st) == 0 && st.st_gid != 0
          ? groupName(st.st_gid)
          : std::string();
  detail = driveProblemText(problem, source, group);
  errno = error;
  return true;
}

std::string cannotOpen(const std::string& source, const std::string& why) {
  if (source.empty()) {
    return "libcdio finds no CD drive; for an image: MMPM2_CDAUDIO=album.cue, or [cdaudio] device "
           "= album.cue.";
  }
  if (why.empty()) return placedText("libcdio cannot open the CD drive", source);
  return DetailText()
      .text("libcdio cannot open the CD drive: ")
      .text(why)
      .text(" (")
      .name(source)
      .text(").")
      .str();
}

}  // namespace

std::unique_ptr<CdBackend> openDriveBackend(const std::string& source, const CdOutput& output,
                                            Clock& clock, SectorReaderFactory readers,
                                            std::string& detail, bool& systemFailure) {
  errno = 0;
  std::string why;
  CdioHandle cdio = openCdio(source, why);
  if (!cdio) {
    // Read before problemOpening, whose own system calls set errno again.
    const int error = errno;
    if (!problemOpening(source, detail)) detail = cannotOpen(source, why);
    systemFailure = systemFault(error);
    return nullptr;
  }
  Drive drive(std::move(cdio), source);
  if (output.playback == CdPlayback::Analog) {
    return std::make_unique<DriveBackend>(std::move(drive), clock);
  }
  return std::make_unique<DigitalDriveBackend>(std::move(drive), output, clock, readers);
}

std::unique_ptr<SectorReader> loadParanoiaReader(CdIo_t* cdio, const std::string& name,
                                                 std::string& detail) {
  const auto* module = loadModule<ParanoiaModule>(kParanoiaFile, kParanoiaEntry, detail);
  return module != nullptr ? module->open(cdio, name, detail) : nullptr;
}

}  // namespace mdm
