/*
 * Defines four mmio entry points that ignore their arguments: the FOURCC conversion returns 0, the
 * others return MMIO_ERROR.
 */
#include <mmio/mmio.h>
extern "C" {
FOURCC mmioStringToFOURCC(const char*, uint32_t) { return 0; }
uint32_t mmioQueryFormatCount(MMFORMATINFO*, uint32_t*, uint32_t, uint32_t) { return MMIO_ERROR; }
uint32_t mmioGetFormats(MMFORMATINFO*, uint32_t, void*, uint32_t*, uint32_t, uint32_t) { return MMIO_ERROR; }
uint32_t mmioGetFormatName(MMFORMATINFO*, char*, int32_t*, uint32_t, uint32_t) { return MMIO_ERROR; }
}
