// The MusicBrainz disc ID, which today's music databases key a disc on,
// computed by libdiscid from the table of contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/errors.h"
#include "language/toc.h"

namespace mdm {

// Frames between the end of an enhanced CD's audio session and the start of
// its data session: the lead-out, the next lead-in and the data track's
// pre-gap.
inline constexpr uint32_t kSessionGapFrames = 11400;

// What libdiscid is given: the first and last audio track and the offsets,
// the lead-out's first. Data tracks after the last audio track (an enhanced
// CD's second session) are left out, and the audio ends kSessionGapFrames
// before the first of them starts; where that would not leave the last audio
// track a frame (an image that lays no gap), where the data track starts.
struct MusicbrainzToc {
  int first = 0;
  int last = 0;
  std::vector<int> offsets;  // lead-out, then each track's start, in absolute frames
};
MusicbrainzToc musicbrainzToc(const Toc& toc);

// The 28-character ID; on failure the code and the reason in `detail`.
Err musicbrainzId(const Toc& toc, std::string& id, std::string& detail);

}  // namespace mdm
