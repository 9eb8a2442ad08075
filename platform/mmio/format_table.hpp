// The kinds of file the host's devices open, as libmmio lists them: each
// libsndfile major format that waveaudio reads, under the code and extension
// people know it by, and the kinds the other devices read.
#ifndef PLATFORM_MMIO_FORMAT_TABLE_HPP
#define PLATFORM_MMIO_FORMAT_TABLE_HPP

#include <mmio/mmio.h>

#include <span>

namespace libmmio {

struct KnownFormat {
  int major;                        // SF_FORMAT_* major format
  const char* code;                 // exactly four characters
  const char* extension = nullptr;  // null: libsndfile's
  const char* name = nullptr;       // null: libsndfile's
};

// The fixed table of the formats libsndfile knew when it was written.
std::span<const KnownFormat> knownFormats();

// libsndfile majors that are not listed as libsndfile's: no device opens a
// file of them as it is (headerless RAW, Sound Designer II's resource fork),
// they are another kind's variant (WAVEX is a WAVE file, listed as WAVE), or
// waveaudio reads them with a library of their own (MPEG audio: libmpg123),
// so they are listed whatever libsndfile reads.
bool unlisted(int major);

// The table's row for `major`, or null.
const KnownFormat* knownFormat(int major);

// The table's code for `major`; for a format not in it, "X" and the major
// number (major >> 16) as three upper-case hex digits, e.g. 0x240000 -> "X024".
FOURCC fourccForMajor(int major);

// Kinds listed whatever libsndfile reads: MP3 (waveaudio, through
// libmpg123), what waveaudio reads through FFmpeg (AAC, ALAC, Opus, WMA,
// APE, WavPack, Musepack, TTA), MIDI files (sequencer), cue sheets and
// cdrdao tables of contents (cdaudio).
struct OtherFormat {
  const char* code;
  const char* name;
  const char* extension;
};
std::span<const OtherFormat> otherFormats();

}  // namespace libmmio

#endif
