// A MIDI file read from disk: only a regular file, never more of it than a
// MIDI file may hold, and checked by the reader before anything plays it.
#pragma once

#include <string>

#include "language/errors.h"
#include "midi_file.h"

namespace mdm {

// CannotOpenFile for a file that is missing, unreadable or not a regular
// file; UnsupportedFile for one the reader refuses; with a text naming it.
Err readSongFile(const std::string& path, midi::Song& song, std::string& detail);

}  // namespace mdm
