// Cue sheets as rippers and players write them: the FILEs in order are the
// disc; a track starts at its INDEX 01 and ends where the next one starts.
#pragma once

#include <string>
#include <string_view>

#include "disc/disc.h"

namespace mdm {

// Reads the cue sheet `text` (read from `path`, which places its files) and
// measures the files it names. False with the cause in `detail` when the
// disc it describes could not be played right.
bool readCueSheet(const std::string& path, std::string_view text, Disc& disc, std::string& detail);

}  // namespace mdm
