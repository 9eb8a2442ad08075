#include "sndfile_formats.hpp"

#include <sndfile.h>

#include "format_table.hpp"

namespace libmmio {

std::vector<Format> sndfileFormats() {
  std::vector<Format> formats;
  int count = 0;
  if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) return formats;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
    Format format;
    format.ioProc = fourccForMajor(info.format & SF_FORMAT_TYPEMASK);
    format.name = info.name != nullptr ? info.name : "";
    format.extension = info.extension != nullptr ? info.extension : "";
    formats.push_back(std::move(format));
  }
  return formats;
}

}  // namespace libmmio
