#include "cd_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "audio/sound_open.h"
#include "disc/disc_image.h"
#include "drive_open.h"
#include "files/file_kind.h"
#include "image_backend.h"
#include "language/detail_text.h"
#include "module.h"

namespace mdm {
namespace {

// The drive module brings libcdio in; a process that opens only images never
// loads it.
std::unique_ptr<CdBackend> openDrive(const std::string& source, const CdOutput& output,
                                     Clock& clock, std::string& detail) {
  const auto* module = loadModule<DriveModule>(kDriveFile, kDriveEntry, detail);
  if (module == nullptr) return nullptr;
  // Whether the system refused it, errno says, as for an image.
  bool systemFailure = false;
  return module->open(source, output, clock, detail, systemFailure);
}

std::unique_ptr<CdBackend> openSource(const std::string& source, const CdOutput& output,
                                      Clock& clock, std::string& detail) {
  if (source.empty()) return openDrive(source, output, clock, detail);
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    const int error = errno;
    detail = placedText(
        std::string("cannot open the CD drive or disc image: ") + std::strerror(error), source);
    errno = error;
    return nullptr;
  }
  if (S_ISBLK(st.st_mode)) return openDrive(source, output, clock, detail);
  if (!S_ISREG(st.st_mode)) {
    const std::string_view kind = fileKind(st.st_mode);
    detail = placedText(std::string(kind.empty() ? "not a regular file" : kind) +
                            ", not a CD drive (a block device) or a disc image file",
                        source);
    return nullptr;
  }
  Disc disc;
  if (!openDiscImage(source, disc, detail)) return nullptr;
  return std::make_unique<ImageBackend>(std::move(disc), output, clock);
}

}  // namespace

std::unique_ptr<CdBackend> openCdBackend(const std::string& source, const CdOutput& output,
                                         Clock& clock, std::string& detail, bool* systemFailure) {
  // The readers and libcdio tell their causes as text; the errno of the call
  // that failed says whether the system refused what they needed.
  errno = 0;
  auto backend = openSource(source, output, clock, detail);
  if (!backend && systemFailure != nullptr) *systemFailure = systemFault(errno);
  return backend;
}

}  // namespace mdm
