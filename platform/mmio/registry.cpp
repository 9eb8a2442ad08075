/*
 * Keeps a list of file formats and answers queries that give a partly filled record as the
 * pattern. The constructor admits each code once. count and list apply the same matches test, so a
 * count gives the room that a full list needs.
 */
#include "registry.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "fourcc.hpp"

namespace libmmio {

namespace {

constexpr size_t extensionRoom = sizeof(MMFORMATINFO::szDefaultFormatExt) - 1;

bool sameExtension(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// The template's text, cut at the field's end if it has no NUL.
std::string_view extensionOf(const MMFORMATINFO& record) {
  return std::string_view(record.szDefaultFormatExt,
                          ::strnlen(record.szDefaultFormatExt, sizeof record.szDefaultFormatExt));
}

}  // namespace

Registry::Registry(std::vector<Format> formats) {
  for (Format& format : formats) {
    // Code 0 means any code in a pattern, so no format may own it; of two formats with one code
    // the first is kept.
    if (format.ioProc == 0 || find(format.ioProc) != nullptr) continue;
    // Cut before storing, so that matches compares the same text that record hands out.
    if (format.extension.size() > extensionRoom) format.extension.resize(extensionRoom);
    formats_.push_back(std::move(format));
  }
}

bool Registry::validTemplate(const MMFORMATINFO& pattern) {
  // The three fields that matches reads are cleared in a copy; a nonzero byte left in any other
  // field makes the pattern invalid.
  MMFORMATINFO own = pattern;
  own.fccIOProc = 0;
  own.lNameLength = 0;
  std::memset(own.szDefaultFormatExt, 0, sizeof own.szDefaultFormatExt);
  static constexpr MMFORMATINFO zero{};
  return std::memcmp(&own, &zero, sizeof own) == 0;
}

bool Registry::matches(const MMFORMATINFO& pattern, const Format& format) {
  if (pattern.fccIOProc != 0 && pattern.fccIOProc != format.ioProc) return false;
  std::string_view extension = extensionOf(pattern);
  if (!extension.empty() && !sameExtension(extension, format.extension)) return false;
  // Zero accepts names of any length. Widening both sides to signed 64 bits keeps a negative
  // length from matching.
  if (pattern.lNameLength != 0 &&
      static_cast<int64_t>(pattern.lNameLength) != static_cast<int64_t>(format.name.size()))
    return false;
  return true;
}

uint32_t Registry::count(const MMFORMATINFO& pattern) const {
  return static_cast<uint32_t>(std::count_if(formats_.begin(), formats_.end(),
                                             [&](const Format& f) { return matches(pattern, f); }));
}

uint32_t Registry::list(const MMFORMATINFO& pattern, MMFORMATINFO* out, uint32_t room) const {
  uint32_t written = 0;
  for (const Format& format : formats_) {
    // Tested before the write, so with a room of 0 out is not touched and may be null.
    if (written == room) break;
    if (matches(pattern, format)) out[written++] = record(format);
  }
  return written;
}

const Format* Registry::find(FOURCC ioProc) const {
  for (const Format& format : formats_)
    if (format.ioProc == ioProc) return &format;
  return nullptr;
}

MMFORMATINFO Registry::record(const Format& format) {
  MMFORMATINFO record{};
  record.fccIOProc = format.ioProc;
  // The record starts zeroed and the field's last byte is not copied over, so the text stays
  // NUL-terminated.
  std::memcpy(record.szDefaultFormatExt, format.extension.data(),
              std::min(format.extension.size(), extensionRoom));
  record.lNameLength = static_cast<int32_t>(std::min<size_t>(format.name.size(), INT32_MAX));
  return record;
}

}  // namespace libmmio
