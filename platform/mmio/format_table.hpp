// Which FOURCC names each libsndfile major format.
#ifndef PLATFORM_MMIO_FORMAT_TABLE_HPP
#define PLATFORM_MMIO_FORMAT_TABLE_HPP

#include <mmio/mmio.h>

#include <span>

namespace libmmio {

struct KnownFormat {
  int major;         // SF_FORMAT_* major format
  const char* code;  // exactly four characters
};

// The fixed table of the formats libsndfile knew when it was written.
std::span<const KnownFormat> knownFormats();

// The table's code for `major`; for a format not in it, "X" and the major
// number (major >> 16) as three upper-case hex digits, e.g. 0x240000 -> "X024".
FOURCC fourccForMajor(int major);

}  // namespace libmmio

#endif
