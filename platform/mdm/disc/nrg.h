// Nero .nrg images. Their layout is not documented well enough to read them
// safely, so they are recognised (by name or by their footer) and refused
// with a text that says so: no .nrg ever reaches a parser.
#pragma once

#include <string_view>

namespace mdm {

// True when the last bytes of a file are an .nrg footer: "NERO" and a
// 32-bit offset, or "NER5" and a 64-bit offset.
bool hasNrgFooter(std::string_view tail);

inline constexpr size_t kNrgFooterBytes = 12;

}  // namespace mdm
