// Opening a disc image file: its kind is chosen by our own look at it (the
// name and the bytes), and only our readers ever see it.
#pragma once

#include <string>
#include <string_view>

#include "disc/disc.h"

namespace mdm {

enum class ImageKind : uint8_t { CueSheet, CdrdaoToc, Nrg, Unknown };

// `tail` is the file's last bytes (at least kNrgFooterBytes when it has them).
ImageKind imageKind(std::string_view path, std::string_view tail);

// Reads the image at `path`. False with a text for the user in `detail`.
bool openDiscImage(const std::string& path, Disc& disc, std::string& detail);

// The same on bytes already read, for a file at `path` of that kind.
bool readDiscImage(const std::string& path, ImageKind kind, std::string_view bytes, Disc& disc,
                   std::string& detail);

}  // namespace mdm
