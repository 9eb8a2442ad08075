#include "song_time.h"

#include <array>
#include <cmath>

#include "language/text.h"

namespace mdm {
namespace {

using Wide = unsigned __int128;
constexpr uint64_t kRate = SongSource::kRate;
// Drop-frame counts: frames in ten minutes and in a minute that drops two.
constexpr uint64_t kTenMinutes = 17982;
constexpr uint64_t kDropMinute = 1798;

// SMPTE frames a second as a fraction: 30 drop is 30000/1001.
uint64_t smpteNum(TimeFormat f) { return f == TimeFormat::Smpte30Drop ? 30000 : smpteRate(f); }
uint64_t smpteDen(TimeFormat f) { return f == TimeFormat::Smpte30Drop ? 1001 : 1; }

uint64_t frameOfMicros(uint64_t micros) {
  return static_cast<uint64_t>((Wide{micros} * kRate + 999'999) / 1'000'000);
}

bool appendSmpte(Reply& reply, TimeFormat f, uint64_t frame) {
  // A song's ticks end at 2^32 and last at most 2^24 us each: its frames
  // count in 64 bits (at a hundredth of its speed too), their microseconds
  // do not.
  const Wide micros = Wide{frame} * 1'000'000 / kRate;
  uint64_t n = static_cast<uint64_t>(micros * smpteNum(f) / (Wide{1'000'000} * smpteDen(f)));
  const uint64_t fps = smpteRate(f);
  if (f == TimeFormat::Smpte30Drop) {
    // Labels skip frames 0 and 1 of every minute but each tenth.
    const uint64_t tens = n / kTenMinutes;
    const uint64_t rest = n % kTenMinutes;
    n += 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / kDropMinute));
  }
  return reply.appendTwoDigits(static_cast<uint32_t>(n / (fps * 3600))) && reply.append(":") &&
         reply.appendTwoDigits(static_cast<uint32_t>(n / (fps * 60) % 60)) && reply.append(":") &&
         reply.appendTwoDigits(static_cast<uint32_t>(n / fps % 60)) && reply.append(":") &&
         reply.appendTwoDigits(static_cast<uint32_t>(n % fps));
}

// "hh[:mm[:ss[:ff]]]", fields missing at the end 0.
Err parseSmpte(std::string_view text, TimeFormat f, uint64_t& frame) {
  std::array<uint32_t, 4> fields{};
  size_t count = 0;
  while (true) {
    const size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    if (count == fields.size() || part.empty() || part.size() > 3) return Err::BadTimeFormat;
    if (parseCount(part, fields[count]) != Err::Ok) return Err::BadTimeFormat;
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  const auto [hh, mm, ss, ff] = fields;
  const uint64_t fps = smpteRate(f);
  if (mm > 59 || ss > 59 || ff >= fps) return Err::OutOfRange;
  uint64_t n = ((uint64_t{hh} * 60 + mm) * 60 + ss) * fps + ff;
  if (f == TimeFormat::Smpte30Drop) {
    const uint64_t minutes = uint64_t{hh} * 60 + mm;
    if (ss == 0 && ff < 2 && mm % 10 != 0) return Err::OutOfRange;  // a label that is skipped
    n -= 2 * (minutes - minutes / 10);
  }
  const uint64_t micros =
      static_cast<uint64_t>((Wide{n} * 1'000'000 * smpteDen(f) + smpteNum(f) - 1) / smpteNum(f));
  frame = frameOfMicros(micros);
  return Err::Ok;
}

}  // namespace

bool isSmpte(TimeFormat f) {
  return f == TimeFormat::Smpte24 || f == TimeFormat::Smpte25 || f == TimeFormat::Smpte30 ||
         f == TimeFormat::Smpte30Drop;
}

uint32_t smpteRate(TimeFormat f) {
  switch (f) {
    case TimeFormat::Smpte24:
      return 24;
    case TimeFormat::Smpte25:
      return 25;
    default:
      return 30;
  }
}

Err parseSongTime(std::string_view text, TimeFormat f, SongSource& song, uint64_t& frame) {
  if (isSmpte(f)) return parseSmpte(text, f, frame);
  uint32_t value = 0;
  if (Err e = parseCount(text, value); e != Err::Ok) return e;
  if (f == TimeFormat::SongPointer) {
    const double perQuarter = song.timeline().ticksPerQuarter();
    frame = song.frameOf(static_cast<uint64_t>(std::ceil(value * perQuarter / 4)));
    return Err::Ok;
  }
  // Milliseconds: the first frame of the millisecond, so that it reads back.
  frame = (uint64_t{value} * kRate + 999) / 1000;
  return Err::Ok;
}

bool appendSongTime(Reply& reply, TimeFormat f, SongSource& song, uint64_t frame) {
  if (isSmpte(f)) return appendSmpte(reply, f, frame);
  if (f == TimeFormat::SongPointer) {
    const double perQuarter = song.timeline().ticksPerQuarter();
    const double sixteenths = static_cast<double>(song.tickOf(frame)) * 4 / perQuarter;
    return reply.appendUnsigned(static_cast<uint64_t>(std::floor(sixteenths + 1e-9)));
  }
  return reply.appendUnsigned(static_cast<uint64_t>((Wide{frame} * 1000 + kRate / 2) / kRate));
}

}  // namespace mdm
