// The kinds of file the host's devices open, as libmmio formats.
#ifndef PLATFORM_MMIO_SNDFILE_FORMATS_HPP
#define PLATFORM_MMIO_SNDFILE_FORMATS_HPP

#include <vector>

#include "registry.hpp"

namespace libmmio {

// The major formats libsndfile on this host reads that are listed (see
// format_table.hpp), with the table's code, name and extension where it has
// them and libsndfile's otherwise, and the other devices' kinds; in order of
// their names, ASCII case ignored.
std::vector<Format> hostFormats();

}  // namespace libmmio

#endif
