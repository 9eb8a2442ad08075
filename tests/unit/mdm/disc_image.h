// Disc images for tests, made by the example script so that tests and the
// examples use one layout (see examples/make-disc-image.sh):
//   track  start (msf)  length   control     ISRC
//   1      00:02:00     04:35:00              ZZMMP9200001
//   2      04:37:00     06:10:00 pre-emphasis
//   3      10:47:00     12:00:00 copy         ZZMMP9200003
//   4      22:47:00     25:20:00
//   5      48:07:00     13:30:00 four channel
//   6      61:37:00     02:00:00 data
//   lead-out 63:37:00, catalogue number 1234567890128
// The .cue has one WAVE file per track (tour-01.wav ... tour-05.wav, track
// 2's gap appended to track 1's file) and tour-06.bin for the data track; the
// .toc names the same files.
#pragma once

#include <filesystem>
#include <string>

namespace mdm::test {

enum class ImageKind { Cue, Toc };

// Writes the files and tour.cue or tour.toc into `dir`; returns the .cue/.toc.
std::string makeDiscImage(const std::filesystem::path& dir, ImageKind kind);

}  // namespace mdm::test
