#pragma once

#include "sector_reader.h"

namespace mdm {

// A reader through libcdio-paranoia: error correction on (overlap checks,
// jitter fixed), a sector retried before it is given up.
std::unique_ptr<SectorReader> openParanoiaReader(CdIo_t* cdio, const std::string& name,
                                                 std::string& detail);

}  // namespace mdm
