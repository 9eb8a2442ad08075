// The entry point of cdaudio/drive.so, the one symbol it exports: the drives
// (libcdio), loaded by the cdaudio driver when a drive is opened.
#include "drive_open_impl.h"

namespace {

std::unique_ptr<mdm::CdBackend> openDrive(const std::string& source, const mdm::CdOutput& output,
                                          mdm::Clock& clock, std::string& detail,
                                          bool& systemFailure) {
  return mdm::openDriveBackend(source, output, clock, mdm::loadParanoiaReader, detail,
                               systemFailure);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const mdm::DriveModule* mdmCdDrive() {
  static const mdm::DriveModule module{openDrive};
  return &module;
}
