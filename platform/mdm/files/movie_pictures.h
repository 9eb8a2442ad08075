// Whether an MP4 or Matroska file holds pictures, from its track headers
// alone: the extension these share does not tell a movie from an album's
// track, and which device type opens it hangs on that.
#pragma once

#include <cstdint>
#include <string>

namespace mdm {

class FileHead;

enum class Pictures : uint8_t {
  Unknown,  // not MP4 or Matroska, or its tracks cannot be found
  None,     // tracks, none of them video
  Some,
};

Pictures moviePictures(const FileHead& file);
// The same for the regular file at `path` (Unknown for anything else).
Pictures moviePictures(const std::string& path);

}  // namespace mdm
