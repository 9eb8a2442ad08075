// Pieces shared by the readers of text images (cue sheets, cdrdao .toc).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mdm {

// A track mode as an image names it, and how its sectors are stored.
struct TrackMode {
  std::string_view name;
  uint32_t sectorBytes;  // bytes per CD frame in a raw file
  bool data;
};

// The mode of `modes` that `word` names, in any case; null for none.
const TrackMode* findMode(std::span<const TrackMode> modes, std::string_view word);

// `text` in double quotes, as error texts show names from an image.
std::string quoted(std::string_view text);

// "MM:SS:FF" with minutes of any length, seconds under 60 and frames under
// 75, as a count of CD frames. False for anything else.
bool parseMsf(std::string_view text, uint64_t& frames);

// A catalogue number as a disc carries it: 13 digits.
bool validCatalog(std::string_view text);

// The text after a UTF-8 byte order mark, if it has one.
std::string_view withoutBom(std::string_view text);

// A file name as a cue sheet or .toc writes it, in the folder of the image.
std::string imageFileAsWritten(const std::string& imagePath, const std::string& written);

// A file name as a cue sheet or .toc writes it, resolved against the folder
// of the image; a name that does not exist as written is tried with its
// backslashes as folder separators, then by its last part in that folder.
std::string resolveImageFile(const std::string& imagePath, const std::string& written);

}  // namespace mdm
