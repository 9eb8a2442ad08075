/*
 * Turns frame counts into time text and typed times back into frame counts, and words the errors
 * about such times. Reading a point goes through parsePosition, which either splits colon fields
 * and folds them into frames or converts one whole number. Writing a point goes through
 * appendPosition, which leaves all but tmsf on a known track to appendLength. The public parsers
 * set their numeric result only on success, and nothing is kept between calls.
 */
#include "language/time_format.h"

#include <array>

#include "language/detail_text.h"
#include "language/text.h"

namespace mdm {
namespace {

constexpr uint32_t kFramesPerMinute = 60 * kFramesPerSecond;

// Minutes have no upper bound here, so a long span just widens the first field. At 75 frames a
// second, 4576 frames give 01:01:01. A part that does not fit ends the chain with false, and the
// parts before it stay in the reply.
bool appendMsf(Reply& out, uint32_t frames) {
  return out.appendTwoDigits(frames / kFramesPerMinute) && out.append(":") &&
         out.appendTwoDigits(frames / kFramesPerSecond % 60) && out.append(":") &&
         out.appendTwoDigits(frames % kFramesPerSecond);
}

// Splits "a:b:c" into at most `max` fields of one to three digits; the
// field `wide` (minutes) may have up to five, for discs longer than 99
// minutes.
bool splitFields(std::string_view text, size_t max, size_t wide, std::array<uint32_t, 4>& fields,
                 size_t& count) {
  count = 0;
  while (true) {
    const size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    // The count test comes first, so a surplus field is refused before it could be stored past the
    // array. The empty test catches empty text, "1::2" and a trailing colon.
    if (count == max || part.empty() || part.size() > (count == wide ? 5 : 3)) return false;
    if (parseUnsigned(part, fields[count]) != NumberResult::Ok) return false;
    ++count;
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

// Minutes, seconds and frames of an msf time, missing trailing fields 0.
Err msfFrames(const std::array<uint32_t, 4>& f, size_t first, size_t count, uint32_t& frames) {
  // `first` is the index of the minutes: 0 for msf, 1 for tmsf, whose field 0 is the track. A tmsf
  // time of "2" thus leaves all three at 0, the start of track 2.
  uint32_t mm = 0, ss = 0, ff = 0;
  if (count > first) mm = f[first];
  if (count > first + 1) ss = f[first + 1];
  if (count > first + 2) ff = f[first + 2];
  // Minutes have no limit of their own; kMaxFrame bounds them through the total.
  if (ss > 59 || ff >= kFramesPerSecond) return Err::OutOfRange;
  const uint64_t total = uint64_t{mm} * kFramesPerMinute + ss * kFramesPerSecond + ff;
  if (total > kMaxFrame) return Err::OutOfRange;
  frames = static_cast<uint32_t>(total);
  return Err::Ok;
}

}  // namespace

Err parseCount(std::string_view text, uint32_t& v) {
  switch (parseUnsigned(text, v)) {
    case NumberResult::Ok:
      return Err::Ok;
    case NumberResult::TooLarge:
      return Err::OutOfRange;
    case NumberResult::NotANumber:
      break;
  }
  return Err::BadTimeFormat;
}

std::string_view timeFormatName(TimeFormat f) {
  switch (f) {
    case TimeFormat::Milliseconds:
      return "milliseconds";
    case TimeFormat::Msf:
      return "msf";
    case TimeFormat::Tmsf:
      return "tmsf";
    case TimeFormat::Mmtime:
      return "mmtime";
    case TimeFormat::Samples:
      return "samples";
    case TimeFormat::Bytes:
      return "bytes";
    case TimeFormat::SongPointer:
      return "song pointer";
    case TimeFormat::Smpte24:
      return "smpte 24";
    case TimeFormat::Smpte25:
      return "smpte 25";
    case TimeFormat::Smpte30:
      return "smpte 30";
    case TimeFormat::Smpte30Drop:
      return "smpte 30 drop";
    case TimeFormat::Frames:
      return "frames";
  }
  return {};
}

std::string givenTime(bool from, std::string_view text) {
  return DetailText().text(from ? "from " : "to ").name(text).str(60);
}

std::string notATimeIn(std::string_view text, TimeFormat f) {
  return DetailText()
      .text("\"")
      .name(text)
      .text("\" is not a time in " + std::string(timeFormatName(f)) + ", the time format in force.")
      .str();
}

// Same number rules as parseCount, but with a text for the user; `detail` is left alone on
// success.
Err parseTimeNumber(std::string_view text, bool from, TimeFormat f, uint32_t& value,
                    std::string& detail) {
  switch (parseUnsigned(text, value)) {
    case NumberResult::Ok:
      return Err::Ok;
    case NumberResult::TooLarge:
      detail = givenTime(from, text) + " is more than 4294967295.";
      return Err::OutOfRange;
    case NumberResult::NotANumber:
      break;
  }
  detail = notATimeIn(text, f);
  return Err::BadTimeFormat;
}

std::string pastTheEnd(std::string_view given, std::string_view end) {
  return std::string(given) + " lies past the end, " + std::string(end) + ".";
}

// Takes bare times and adds "from" and "to" itself, whereas pastTheEnd expects its first argument
// to carry the word already, as givenTime writes it.
std::string runsBackwards(std::string_view from, std::string_view to) {
  return "from " + std::string(from) + " lies after to " + std::string(to) + ".";
}

bool appendPosition(Reply& out, TimeFormat f, uint32_t frame, const Toc& toc) {
  if (f == TimeFormat::Tmsf) {
    const TrackEntry* t = toc.trackAt(frame);
    if (t == nullptr) return appendLength(out, TimeFormat::Msf, frame);
    // trackAt answers with the first track for a frame that lies before it, so the offset is held
    // at 0 instead of wrapping round to a huge unsigned value.
    const uint32_t offset = frame >= t->start ? frame - t->start : 0;
    return out.appendTwoDigits(t->number) && out.append(":") && appendMsf(out, offset);
  }
  return appendLength(out, f, frame);
}

bool appendLength(Reply& out, TimeFormat f, uint32_t frames) {
  switch (f) {
    case TimeFormat::Milliseconds:
      return out.appendUnsigned(framesToMilliseconds(frames));
    case TimeFormat::Mmtime:
      return out.appendUnsigned(framesToMmtime(frames));
    case TimeFormat::Msf:
    case TimeFormat::Tmsf:
    default:
      return appendMsf(out, frames);
  }
  return false;
}

Err parsePosition(std::string_view text, TimeFormat f, const Toc& toc, uint32_t& frame) {
  switch (f) {
    case TimeFormat::Milliseconds: {
      uint32_t ms = 0;
      if (Err e = parseCount(text, ms); e != Err::Ok) return e;
      // Rounds up, since framesToMilliseconds rounds down: frame 1 is written as 13 ms, and (13 *
      // 3 + 39) / 40 gives 1 again, where plain division would give 0.
      frame = static_cast<uint32_t>((uint64_t{ms} * 3 + 39) / 40);
      return Err::Ok;
    }
    case TimeFormat::Mmtime: {
      uint32_t units = 0;
      if (Err e = parseCount(text, units); e != Err::Ok) return e;
      // Rounds up as well; the 64-bit sum keeps the largest 32-bit input from wrapping.
      frame = static_cast<uint32_t>((uint64_t{units} + kMmtimePerFrame - 1) / kMmtimePerFrame);
      return Err::Ok;
    }
    case TimeFormat::Msf: {
      std::array<uint32_t, 4> fields{};
      size_t count = 0;
      if (!splitFields(text, 3, 0, fields, count)) return Err::BadTimeFormat;
      return msfFrames(fields, 0, count, frame);
    }
    case TimeFormat::Tmsf: {
      std::array<uint32_t, 4> fields{};
      size_t count = 0;
      if (!splitFields(text, 4, 1, fields, count)) return Err::BadTimeFormat;
      const TrackEntry* t = toc.track(fields[0]);
      if (fields[0] == 0 || t == nullptr) return Err::OutOfRange;
      uint32_t offset = 0;
      // The offset starts at field 1, so "2:0:5" is five seconds, or 375 frames, into track 2. It
      // is not compared with the track's end, so it may reach into a later track.
      if (Err e = msfFrames(fields, 1, count, offset); e != Err::Ok) return e;
      if (uint64_t{t->start} + offset > kMaxFrame) return Err::OutOfRange;
      frame = t->start + offset;
      return Err::Ok;
    }
    default:
      break;
  }
  return Err::BadTimeFormat;
}

}  // namespace mdm
