#include "cd_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "audio/sound_open.h"
#include "cdio_handle.h"
#include "detail_text.h"
#include "disc/disc_image.h"
#include "drive_backend.h"
#include "image_backend.h"

namespace mdm {
namespace {

std::unique_ptr<CdBackend> openDrive(const std::string& source, Clock& clock, std::string& detail) {
  std::string why;
  CdioHandle cdio = openCdio(source, why);
  if (cdio) return std::make_unique<DriveBackend>(std::move(cdio), source, clock);
  if (source.empty()) {
    detail = "libcdio finds no CD drive; name a drive or a disc image in the configuration file.";
  } else if (why.empty()) {
    detail = placedText("libcdio cannot open the CD drive", source);
  } else {
    detail = DetailText()
                 .text("libcdio cannot open the CD drive: ")
                 .text(why)
                 .text(" (")
                 .name(source)
                 .text(").")
                 .str();
  }
  return nullptr;
}

std::unique_ptr<CdBackend> openSource(const std::string& source, const CdOutput& output,
                                      Clock& clock, std::string& detail) {
  if (source.empty()) return openDrive(source, clock, detail);
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    const int error = errno;
    detail = placedText(
        std::string("cannot open the CD drive or disc image: ") + std::strerror(error), source);
    errno = error;
    return nullptr;
  }
  if (S_ISBLK(st.st_mode)) return openDrive(source, clock, detail);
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
