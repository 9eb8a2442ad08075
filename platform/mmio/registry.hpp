// The formats one libmmio offers, and how a query template selects them.
#ifndef PLATFORM_MMIO_REGISTRY_HPP
#define PLATFORM_MMIO_REGISTRY_HPP

#include <mmio/mmio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace libmmio {

struct Format {
  FOURCC ioProc = 0;
  std::string name;
  std::string extension;  // at most 4 characters
};

class Registry {
 public:
  // Keeps the given order. A format whose code is 0 or already taken is
  // dropped, since a record names its format by its code; an extension is
  // cut to 4 characters, the record's room.
  explicit Registry(std::vector<Format> formats);

  // A template selects the formats whose fields equal its nonzero ones:
  // fccIOProc, szDefaultFormatExt (compared without regard to ASCII case)
  // and lNameLength. Its other bytes are libmmio's and must be zero.
  static bool validTemplate(const MMFORMATINFO& pattern);
  static bool matches(const MMFORMATINFO& pattern, const Format& format);

  uint32_t count(const MMFORMATINFO& pattern) const;
  // Writes the first `room` matching records into `out`; returns how many.
  uint32_t list(const MMFORMATINFO& pattern, MMFORMATINFO* out, uint32_t room) const;
  const Format* find(FOURCC ioProc) const;

  const std::vector<Format>& formats() const { return formats_; }
  // The record a listing writes for `format`: libmmio's own fields zero.
  static MMFORMATINFO record(const Format& format);

 private:
  std::vector<Format> formats_;
};

}  // namespace libmmio

#endif
