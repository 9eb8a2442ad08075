// FormatInfo: exactly one MMFORMATINFO, so that an array of FormatInfo is an
// array of platform records 40 bytes apart, as mmioGetFormats expects.
#ifndef FORMATS_FORMAT_INFO_HPP
#define FORMATS_FORMAT_INFO_HPP

#include <mmio/mmio.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

class FormatInfo {
 public:
  // Every byte zero but the code: the platform reads zero fields of a
  // template as "match anything".
  explicit FormatInfo(FOURCC code = 0) {
    std::memset(&info_, 0, sizeof info_);
    info_.fccIOProc = code;
  }

  MMFORMATINFO* record() { return &info_; }
  FOURCC ioProc() const { return info_.fccIOProc; }
  int32_t nameLength() const { return info_.lNameLength; }
  const char* defaultExtension() const { return info_.szDefaultFormatExt; }
  // The extension cut at the field's end when the library left no NUL in it.
  std::string_view defaultExtensionText() const {
    return std::string_view(info_.szDefaultFormatExt,
                            ::strnlen(info_.szDefaultFormatExt, sizeof info_.szDefaultFormatExt));
  }

 private:
  MMFORMATINFO info_;
};

static_assert(sizeof(FormatInfo) == sizeof(MMFORMATINFO),
              "an array of FormatInfo is a record array");
static_assert(std::is_standard_layout_v<FormatInfo>, "record() points at the FormatInfo itself");

#endif
