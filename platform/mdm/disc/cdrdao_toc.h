// cdrdao's table-of-contents files (cdrdao(1)): each track made of its
// files, silences and zeros in order; START or PREGAP marks where it begins.
#pragma once

#include <string>
#include <string_view>

#include "disc/disc.h"

namespace mdm {

// Reads the .toc `text` (read from `path`, which places its files) and
// measures the files it names. False with the cause in `detail`.
bool readCdrdaoToc(const std::string& path, std::string_view text, Disc& disc, std::string& detail);

}  // namespace mdm
