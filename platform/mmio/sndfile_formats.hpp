// The major formats libsndfile on this host can read, as libmmio formats.
#ifndef PLATFORM_MMIO_SNDFILE_FORMATS_HPP
#define PLATFORM_MMIO_SNDFILE_FORMATS_HPP

#include <vector>

#include "registry.hpp"

namespace libmmio {

// In libsndfile's order: the code from the format table, libsndfile's name
// and extension.
std::vector<Format> sndfileFormats();

}  // namespace libmmio

#endif
