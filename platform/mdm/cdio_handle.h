// Owns a libcdio handle and reads a table of contents through it.
#pragma once

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "errors.h"
#include "toc.h"

namespace mdm {

struct CdioDeleter {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

enum class SourceKind : uint8_t { Drive, CueBin, CdrdaoToc, Nrg };

// Opens a drive or a disc image, whichever `source` names; an empty source is
// libcdio's default drive. Null when libcdio can open nothing there.
CdioHandle openCdio(const std::string& source);

SourceKind sourceKind(CdIo_t* cdio);

// Reads every track with its start, control nibble and ISRC, the lead-out
// and the catalogue number. DeviceNotReady when there is no readable disc.
Err readCdioToc(CdIo_t* cdio, Toc& toc);

}  // namespace mdm
