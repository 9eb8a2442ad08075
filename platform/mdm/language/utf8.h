// Text in UTF-8 from what files hold: UTF-8 where it is valid, else ISO
// 8859-1, which older tags and disc text are written in.
#pragma once

#include <string>
#include <string_view>

namespace mdm {

bool validUtf8(std::string_view text);

// Each byte as the ISO 8859-1 character it codes.
std::string latin1ToUtf8(std::string_view text);

// `text` when it is valid UTF-8, else taken as ISO 8859-1.
std::string asUtf8(std::string_view text);

}  // namespace mdm
