/*
 * Opens the source through libcdio and passes ownership of the handle to a drive or an image
 * backend, depending on the driver libcdio chose.
 */
#include "cd_backend.h"

#include "cdio_handle.h"
#include "drive_backend.h"
#include "image_backend.h"

namespace mdm {

std::unique_ptr<CdBackend> openCdBackend(const std::string& source, Clock& clock) {
  CdioHandle cdio = openCdio(source);
  if (!cdio) return nullptr;
  if (sourceKind(cdio.get()) == SourceKind::Drive) {
    return std::make_unique<DriveBackend>(std::move(cdio), source, clock);
  }
  return std::make_unique<ImageBackend>(std::move(cdio), clock);
}

}  // namespace mdm
