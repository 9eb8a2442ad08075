#include "calls.hpp"

#include <algorithm>
#include <cstring>

namespace libmmio {

// No flags are defined for these calls and reserved words must be 0: anything
// else is a caller's mistake, reported rather than guessed at.

uint32_t queryFormatCount(const Registry& registry, const MMFORMATINFO* pattern, uint32_t* count,
                          uint32_t reserved, uint32_t flags) {
  if (pattern == nullptr || count == nullptr || reserved != 0 || flags != 0 ||
      !Registry::validTemplate(*pattern))
    return MMIOERR_INVALID_PARAMETER;
  *count = registry.count(*pattern);
  return MMIO_SUCCESS;
}

uint32_t getFormats(const Registry& registry, const MMFORMATINFO* pattern, uint32_t count,
                    void* formats, uint32_t* formatsRead, uint32_t reserved, uint32_t flags) {
  if (pattern == nullptr || formatsRead == nullptr || (formats == nullptr && count != 0) ||
      reserved != 0 || flags != 0 || !Registry::validTemplate(*pattern))
    return MMIOERR_INVALID_PARAMETER;
  // Copied first: a caller may pass a record of the array itself as the template.
  const MMFORMATINFO wanted = *pattern;
  *formatsRead = registry.list(wanted, static_cast<MMFORMATINFO*>(formats), count);
  return MMIO_SUCCESS;
}

uint32_t getFormatName(const Registry& registry, const MMFORMATINFO* format, char* name,
                       int32_t* bytesRead, uint32_t reserved, uint32_t flags) {
  if (format == nullptr || bytesRead == nullptr || reserved != 0 || flags != 0 ||
      format->lNameLength < 0 || (name == nullptr && format->lNameLength > 0))
    return MMIOERR_INVALID_PARAMETER;
  const Format* known = registry.find(format->fccIOProc);
  if (known == nullptr) return MMIOERR_INVALID_PARAMETER;
  // The record's lNameLength is all the caller says about the buffer's size.
  size_t room = static_cast<size_t>(format->lNameLength);
  size_t copied = std::min(known->name.size(), room);
  if (copied > 0) std::memcpy(name, known->name.data(), copied);
  if (copied < room) name[copied] = '\0';
  *bytesRead = static_cast<int32_t>(copied);
  return MMIO_SUCCESS;
}

}  // namespace libmmio
