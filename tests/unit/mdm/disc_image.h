// Disc images for tests, made by the example script so that tests and the
// examples use one layout (see examples/make-disc-image.sh):
//   track  start (msf)  length   control     ISRC
//   1      00:02:00     04:35:00              ZZMMP9200001
//   2      04:37:00     06:10:00 pre-emphasis
//   3      10:47:00     12:00:00 copy         ZZMMP9200003
//   4      22:47:00     25:20:00
//   5      48:07:00     13:30:00 four channel
//   6      61:37:00     02:00:00 data         (.cue only; the .toc's track 5 runs to the end)
//   lead-out 63:37:00, catalogue number 1234567890128
#pragma once

#include <filesystem>
#include <string>

namespace mdm::test {

enum class ImageKind { Cue, Toc };

// Writes tour.bin and tour.cue or tour.toc into `dir`; returns the .cue/.toc.
std::string makeDiscImage(const std::filesystem::path& dir, ImageKind kind);

}  // namespace mdm::test
