// libmmio for this host: the formats that libsndfile here can read, and
// those the devices read through their own libraries.
#include <mmio/mmio.h>

#include "calls.hpp"
#include "fourcc.hpp"
#include "sndfile_formats.hpp"

namespace {

// Built on first use and kept for the process: libsndfile's list does not
// change while it runs.
const libmmio::Registry& hostRegistry() {
  static const libmmio::Registry registry(libmmio::hostFormats());
  return registry;
}

}  // namespace

extern "C" {

FOURCC mmioStringToFOURCC(const char* text, uint32_t flags) {
  return libmmio::packFourcc(text, flags);
}

uint32_t mmioQueryFormatCount(MMFORMATINFO* pattern, uint32_t* count, uint32_t reserved,
                              uint32_t flags) {
  return libmmio::queryFormatCount(hostRegistry(), pattern, count, reserved, flags);
}

uint32_t mmioGetFormats(MMFORMATINFO* pattern, uint32_t count, void* formats, uint32_t* formatsRead,
                        uint32_t reserved, uint32_t flags) {
  return libmmio::getFormats(hostRegistry(), pattern, count, formats, formatsRead, reserved, flags);
}

uint32_t mmioGetFormatName(MMFORMATINFO* format, char* name, int32_t* bytesRead, uint32_t reserved,
                           uint32_t flags) {
  return libmmio::getFormatName(hostRegistry(), format, name, bytesRead, reserved, flags);
}

}  // extern "C"
