// The identity disc databases know a disc by: the freedb/CDDB disc ID.
#pragma once

#include <cstdint>
#include <string>

#include "language/toc.h"

namespace mdm {

// The digit sums of every track's start in whole seconds (data tracks
// included, the 2 s lead-in counted) modulo 255 in the top byte, the length
// from the first track to the lead-out in whole seconds in the middle, the
// track count in the low byte: as cd-discid and the disc databases make it.
uint32_t freedbDiscId(const Toc& toc);

// The ID as 8 lower-case hex digits.
std::string freedbDiscIdText(const Toc& toc);

}  // namespace mdm
