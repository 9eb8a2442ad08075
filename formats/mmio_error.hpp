// printMmioError: one line on standard error for a libmmio return code.
#ifndef FORMATS_MMIO_ERROR_HPP
#define FORMATS_MMIO_ERROR_HPP

#include <cstdint>

void printMmioError(uint32_t code);

#endif
