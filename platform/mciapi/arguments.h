// What the package's functions accept as arguments: REXX strings, which may
// be omitted, hold any bytes and are not NUL-terminated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rexx.h"

namespace mciapi {

// The argument's bytes; nullopt when it was omitted.
std::optional<std::string_view> present(const RXSTRING& argument);

// Text for a C call: present and free of NUL bytes, which would cut it short
// there (a command would run as something the script never wrote).
std::optional<std::string> text(const RXSTRING& argument);

// A whole number from 0 to 4294967295 in decimal digits, with the blanks REXX
// allows around a number and a leading plus sign.
std::optional<uint32_t> whole(const RXSTRING& argument);

}  // namespace mciapi
