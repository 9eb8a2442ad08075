// The four libmmio calls over a given registry: argument checks, then the
// registry's answer. The exported functions bind them to the host registry.
#ifndef PLATFORM_MMIO_CALLS_HPP
#define PLATFORM_MMIO_CALLS_HPP

#include <mmio/mmio.h>

#include "registry.hpp"

namespace libmmio {

uint32_t queryFormatCount(const Registry& registry, const MMFORMATINFO* pattern, uint32_t* count,
                          uint32_t reserved, uint32_t flags);
uint32_t getFormats(const Registry& registry, const MMFORMATINFO* pattern, uint32_t count,
                    void* formats, uint32_t* formatsRead, uint32_t reserved, uint32_t flags);
uint32_t getFormatName(const Registry& registry, const MMFORMATINFO* format, char* name,
                       int32_t* bytesRead, uint32_t reserved, uint32_t flags);

}  // namespace libmmio

#endif
