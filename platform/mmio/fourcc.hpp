// Four-character codes: packing text into a FOURCC and back.
#ifndef PLATFORM_MMIO_FOURCC_HPP
#define PLATFORM_MMIO_FOURCC_HPP

#include <mmio/mmio.h>

#include <string>

namespace libmmio {

// The first four characters, padded with blanks, first one in the lowest
// byte; MMIO_TOUPPER upper-cases ASCII letters. Null text packs to 0.
FOURCC packFourcc(const char* text, uint32_t flags);

// The four bytes, lowest first.
std::string fourccBytes(FOURCC code);

// ASCII letters lowered, nothing else: what libmmio compares and sorts by
// must not depend on the calling program's locale.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace libmmio

#endif
