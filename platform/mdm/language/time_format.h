// Conversions between frames and the text of the device's time formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "language/errors.h"
#include "language/reply.h"
#include "language/toc.h"

namespace mdm {

// Samples and bytes count a sound file's frames and bytes; they are a
// waveaudio device's, which converts them itself. Song pointer and SMPTE are a
// sequencer's, likewise, and frames a digitalvideo device's.
enum class TimeFormat : uint8_t {
  Milliseconds,
  Msf,
  Tmsf,
  Mmtime,
  Samples,
  Bytes,
  SongPointer,
  Smpte24,
  Smpte25,
  Smpte30,
  Smpte30Drop,
  Frames,
};

std::string_view timeFormatName(TimeFormat f);

// The start of a text about a time a command gives: "from TEXT" or "to TEXT",
// a long TEXT losing its middle.
std::string givenTime(bool from, std::string_view text);

// The text for a time not written in the time format in force.
std::string notATimeIn(std::string_view text, TimeFormat f);

// A time a command gives as one whole number (milliseconds, samples, bytes,
// frames) in the format `f`; else the error, with its text in `detail`.
Err parseTimeNumber(std::string_view text, bool from, TimeFormat f, uint32_t& value,
                    std::string& detail);

// "GIVEN lies past the end, END." and "from FROM lies after to TO.": a time
// past the media's end and a range that runs backwards, each time written
// in the time format in force.
std::string pastTheEnd(std::string_view given, std::string_view end);
std::string runsBackwards(std::string_view from, std::string_view to);

// One unsigned field of a time: too large is out of range, not a number a
// malformed time.
Err parseCount(std::string_view text, uint32_t& v);

// A point on the disc, in frames from MSF 00:00:00. tmsf names the track that
// holds the frame and the offset into it.
bool appendPosition(Reply& out, TimeFormat f, uint32_t frame, const Toc& toc);

// A span of frames. tmsf has no track part for a length, so it shows as msf.
bool appendLength(Reply& out, TimeFormat f, uint32_t frames);

// Reads a point given in format f. Milliseconds and mmtime that fall between
// two frames name the later one, so every time this device writes reads back
// as the same frame. Errors: BadTimeFormat for text that is not a time of the
// format, OutOfRange for a field out of its range or a track the disc lacks.
// The point is not checked against the disc's extent here.
Err parsePosition(std::string_view text, TimeFormat f, const Toc& toc, uint32_t& frame);

constexpr uint64_t framesToMilliseconds(uint32_t frames) { return uint64_t{frames} * 40 / 3; }
constexpr uint64_t framesToMmtime(uint32_t frames) { return uint64_t{frames} * kMmtimePerFrame; }

}  // namespace mdm
