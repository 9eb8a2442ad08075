#pragma once

#include "drive_open.h"
#include "sector_reader.h"

namespace mdm {

// Opens the drive and plays it as `output` says: through the player, its
// sectors read by a reader from `readers`, or through its own output.
std::unique_ptr<CdBackend> openDriveBackend(const std::string& source, const CdOutput& output,
                                            Clock& clock, SectorReaderFactory readers,
                                            std::string& detail, bool& systemFailure);

// The reader of the paranoia module beside this one, loaded on first use.
std::unique_ptr<SectorReader> loadParanoiaReader(CdIo_t* cdio, const std::string& name,
                                                 std::string& detail);

}  // namespace mdm
