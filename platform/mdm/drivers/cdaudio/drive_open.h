// Opening a CD drive, which is done by the drive module (cdaudio/drive.so,
// with libcdio) that the cdaudio driver loads when a drive is opened.
#pragma once

#include <memory>
#include <string>

#include "cd_backend.h"
#include "clock.h"

namespace mdm {

// What drive.so's entry point, mdmCdDrive(), gives.
struct DriveModule {
  // As openCdBackend, for a drive: the block device `source`, or libcdio's
  // default drive for an empty one.
  std::unique_ptr<CdBackend> (*open)(const std::string& source, const CdOutput& output,
                                     Clock& clock, std::string& detail, bool& systemFailure);
};
inline constexpr const char* kDriveEntry = "mdmCdDrive";
inline constexpr const char* kDriveFile = "cdaudio/drive.so";

}  // namespace mdm
