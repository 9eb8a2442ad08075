// The kinds of file the host's devices open, as libmmio formats.
#ifndef PLATFORM_MMIO_SNDFILE_FORMATS_HPP
#define PLATFORM_MMIO_SNDFILE_FORMATS_HPP

#include <sndfile.h>

#include <span>
#include <vector>

#include "registry.hpp"

namespace libmmio {

// The listed ones of the libsndfile major formats `majors` (see
// format_table.hpp), with the table's code, name and extension where it has
// them and libsndfile's otherwise, and the kinds listed whatever libsndfile
// reads; in order of their names, ASCII case ignored.
std::vector<Format> formatsFrom(std::span<const SF_FORMAT_INFO> majors);

// formatsFrom() the major formats libsndfile on this host reads.
std::vector<Format> hostFormats();

}  // namespace libmmio

#endif
