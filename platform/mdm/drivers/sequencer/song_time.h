// A sequencer's time formats: milliseconds, song pointer (sixteenth notes)
// and SMPTE (hh:mm:ss:ff at 24, 25, 30 and 30 drop frames a second), to and
// from frames of the song as it plays now.
#pragma once

#include <cstdint>
#include <string_view>

#include "language/errors.h"
#include "language/reply.h"
#include "language/time_format.h"
#include "song_source.h"

namespace mdm {

// Reads a point given in `format`: BadTimeFormat for text that is not a time
// of the format, OutOfRange for a field out of its range.
Err parseSongTime(std::string_view text, TimeFormat format, SongSource& song, uint64_t& frame);
// Writes `frame` in `format`; false when the reply has no room.
bool appendSongTime(Reply& reply, TimeFormat format, SongSource& song, uint64_t frame);

bool isSmpte(TimeFormat format);
// Frames a second of an SMPTE format, 30 for 30 drop.
uint32_t smpteRate(TimeFormat format);

}  // namespace mdm
