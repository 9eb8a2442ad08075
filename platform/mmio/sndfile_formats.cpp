/*
 * Builds the sorted Format list: hostFormats() asks libsndfile for its major formats one by one,
 * and formatsFrom() filters them, fills in their fields, adds the fixed extra kinds and sorts the
 * result. Because formatsFrom() takes the majors as an argument, its result for them does not
 * depend on a query of the host's library.
 */
#include "sndfile_formats.hpp"

#include <sndfile.h>

#include <algorithm>

#include "format_table.hpp"
#include "fourcc.hpp"

namespace libmmio {

namespace {

// ASCII case ignored, not the locale's (a Turkish one lowers 'I' to a dotless i).
bool nameBefore(const Format& a, const Format& b) {
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) {
                                        // Compared as unsigned bytes, so one above 0x7F sorts
                                        // after ASCII even where char is signed.
                                        return static_cast<unsigned char>(lowerAscii(x)) <
                                               static_cast<unsigned char>(lowerAscii(y));
                                      });
}

}  // namespace

std::vector<Format> formatsFrom(std::span<const SF_FORMAT_INFO> majors) {
  std::vector<Format> formats;
  for (const SF_FORMAT_INFO& info : majors) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (unlisted(major)) continue;
    const KnownFormat* known = knownFormat(major);
    Format format;
    format.ioProc = fourccForMajor(major);
    // A null name becomes empty text, since a std::string must not be built from a null pointer.
    format.name = known && known->name ? known->name : info.name != nullptr ? info.name : "";
    format.extension = known && known->extension   ? known->extension
                       : info.extension != nullptr ? info.extension
                                                   : "";
    formats.push_back(std::move(format));
  }
  for (const OtherFormat& other : otherFormats())
    formats.push_back({packFourcc(other.code, 0), other.name, other.extension});
  // Stable, so equal names keep the order of insertion: majors first, then the other formats.
  std::stable_sort(formats.begin(), formats.end(), nameBefore);
  return formats;
}

std::vector<Format> hostFormats() {
  std::vector<SF_FORMAT_INFO> majors;
  int count = 0;
  if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) count = 0;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The index goes in through `format`; the call replaces it with the major format's code.
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0) majors.push_back(info);
  }
  return formatsFrom(majors);
}

}  // namespace libmmio
