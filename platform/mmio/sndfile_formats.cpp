#include "sndfile_formats.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

#include "format_table.hpp"
#include "fourcc.hpp"

namespace libmmio {

namespace {

bool nameBefore(const Format& a, const Format& b) {
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) {
                                        return std::tolower(static_cast<unsigned char>(x)) <
                                               std::tolower(static_cast<unsigned char>(y));
                                      });
}

}  // namespace

std::vector<Format> hostFormats() {
  std::vector<Format> formats;
  int count = 0;
  if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) count = 0;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (unlisted(major)) continue;
    const KnownFormat* known = knownFormat(major);
    Format format;
    format.ioProc = fourccForMajor(major);
    format.name = known && known->name ? known->name : info.name != nullptr ? info.name : "";
    format.extension = known && known->extension   ? known->extension
                       : info.extension != nullptr ? info.extension
                                                   : "";
    formats.push_back(std::move(format));
  }
  for (const OtherFormat& other : otherFormats())
    formats.push_back({packFourcc(other.code, 0), other.name, other.extension});
  std::stable_sort(formats.begin(), formats.end(), nameBefore);
  return formats;
}

}  // namespace libmmio
