// The seven system values that mciQuerySysValue reports.
#pragma once

#include <cstdint>
#include <string>

#include "language/errors.h"

namespace mdm {

inline constexpr size_t kWorkPathMax = 259;  // characters, its NUL not counted

struct SysValues {
  int32_t closedCaption = 0;
  int32_t masterVolume = 100;
  int32_t headphones = 1;
  int32_t speakers = 1;
  std::string workPath;
  int32_t sysQosValue = 0;
  int32_t sysQosErrorFlag = 0;
};

// Writes value `index` (MSV_*) to `value`: a 32-bit integer, or for the work
// path NUL-terminated text. OutOfRange for an index outside 0-6, NullParameter
// for a null pointer, ParameterOverflow for a work path that does not fit its
// 260 bytes; nothing is written then.
Err querySysValue(const SysValues& values, uint32_t index, void* value);

}  // namespace mdm
