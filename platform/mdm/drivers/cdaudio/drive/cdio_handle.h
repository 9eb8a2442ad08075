// Owns a libcdio handle and reads a table of contents through it.
#pragma once

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "language/errors.h"
#include "language/toc.h"

namespace mdm {

struct CdioDeleter {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

// Opens the CD drive `source` (a block device; empty: libcdio's default
// drive). Images never come here: libcdio's image parsers are not safe on
// hostile files. Null when libcdio cannot open the drive, with libcdio's
// last message, if it gave one, in `why`.
CdioHandle openCdio(const std::string& source, std::string& why);

// Reads every track with its start, control nibble and ISRC, the lead-out
// and the catalogue number. DeviceNotReady when there is no readable disc.
Err readCdioToc(CdIo_t* cdio, Toc& toc);

}  // namespace mdm
