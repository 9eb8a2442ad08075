#include "mmio_error.hpp"

#include <mmio/mmio.h>

#include <iostream>

namespace {

struct ErrorText {
  uint32_t code;
  const char* text;
};

// The texts are the platform's own, misspellings included.
constexpr ErrorText errorTexts[] = {
    {MMIO_SUCCESS, "SUCCESS (huh?)"},
    {MMIO_CF_FAILURE, "CF FAILURE"},
    {MMIO_WARNING, "WARNING"},
    {MMIOERR_UNBUFFERED, "UNBUFFERD"},
    {MMIOERR_CHUNKNOTFOUND, "CHUNK NOT FOUND"},
    {MMIOERR_INVALID_HANDLE, "INVALID HANDLE"},
    {MMIOERR_INVALID_PARAMETER, "INVALID PARAMETER"},
    {MMIOERR_NO_FLUSH_NEEDED, "NO FLUSH NEEDED"},
    {MMIOERR_READ_ONLY_FILE, "READ ONLY FILE"},
    {MMIOERR_WRITE_ONLY_FILE, "WRITE ONLY FILE"},
    {MMIOERR_READ_FAILED, "READ FAILED"},
    {MMIOERR_WRITE_FAILED, "WRITE FAILED"},
    {MMIOERR_SEEK_FAILED, "SEEK FAILED"},
    {MMIOERR_CANNOTEXPAND, "CANNOT EXPAND"},
    {MMIOERR_FREE_FAILED, "FREE FAILED"},
    {MMIOERR_OUTOFMEMORY, "OUT OF MEMORY"},
    {MMIO_ERROR, "ERROR"},
};

}  // namespace

// std::cerr is tied to std::cout, so the report so far is out before the line.
void printMmioError(uint32_t code) {
  std::cerr << "MMIO error: ";
  for (const ErrorText& row : errorTexts) {
    if (row.code == code) {
      std::cerr << row.text << '\n';
      return;
    }
  }
  std::cerr << code << " (hmm...)\n";
}
