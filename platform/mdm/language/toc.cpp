/*
 * Builds a checked table of contents from a raw track list, looks tracks up in it and exports it
 * as MCI_TOC_REC records. makeToc refuses lists whose starts run backwards or pass the lead-out,
 * and the lookups depend on that order: a track ends where the next one starts.
 */
#include "language/toc.h"

#include <cstring>

#include "language/text.h"

namespace mdm {

const TrackEntry* Toc::track(uint32_t n) const {
  for (const auto& t : tracks) {
    if (t.number == n) return &t;
  }
  return nullptr;
}

// `t` must be an element of this Toc's own `tracks`, not a copy, because its index comes from its
// address.
uint32_t Toc::trackEnd(const TrackEntry& t) const {
  const size_t i = static_cast<size_t>(&t - tracks.data());
  return i + 1 < tracks.size() ? tracks[i + 1].start : leadOut;
}

// The last track starting at or before the frame wins, so a frame past the lead-out still gives
// the last track.
const TrackEntry* Toc::trackAt(uint32_t frame) const {
  if (tracks.empty()) return nullptr;
  const TrackEntry* found = &tracks.front();
  for (const auto& t : tracks) {
    if (t.start <= frame) found = &t;
  }
  return found;
}

namespace {

constexpr bool isUpperAlpha(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isUpperAlnum(char c) { return isUpperAlpha(c) || isDigit(c); }
constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Hyphens are dropped and case is ignored. "AB-CDE-24-00042" gives country 0x4241, owner 0x454443
// (first letter in the low byte) and serial 2400042.
IsrcFields packIsrc(std::string_view isrc) {
  char c[12];
  size_t n = 0;
  for (char ch : isrc) {
    if (ch == '-') continue;
    if (n == sizeof c) return {};
    c[n++] = asciiUpper(ch);
  }
  if (n != sizeof c) return {};
  if (!isUpperAlpha(c[0]) || !isUpperAlpha(c[1])) return {};
  for (size_t i = 2; i < 5; ++i) {
    if (!isUpperAlnum(c[i])) return {};
  }
  for (size_t i = 5; i < 12; ++i) {
    if (!isDigit(c[i])) return {};
  }
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(c[i])); };
  auto digits = [&](size_t from, size_t count) {
    uint32_t v = 0;
    for (size_t i = from; i < from + count; ++i) v = v * 10 + static_cast<uint32_t>(c[i] - '0');
    return v;
  };
  IsrcFields f;
  f.country = static_cast<uint16_t>(byte(0) | byte(1) << 8);
  f.owner = byte(2) | byte(3) << 8 | byte(4) << 16;
  f.serial = digits(5, 2) * 100000 + digits(7, 5);
  return f;
}

Err makeToc(const RawToc& raw, Toc& toc) {
  // Cleared first and assigned only at the end, so a refused list leaves an empty Toc, not a
  // partial one.
  toc = Toc{};
  const size_t count = raw.tracks.size();
  if (raw.first < 1 || count == 0 || raw.first + count - 1 > 99) return Err::DeviceNotReady;
  if (raw.leadOut < 0 || lsnToFrame(raw.leadOut) > kMaxFrame) return Err::DeviceNotReady;
  Toc made;
  made.tracks.reserve(count);
  // Starting from 0 also refuses a negative first start; equal starts are allowed.
  int32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const RawTrack& r = raw.tracks[i];
    if (r.lsn < previous || r.lsn > raw.leadOut) return Err::DeviceNotReady;
    previous = r.lsn;
    made.tracks.push_back({static_cast<uint8_t>(raw.first + static_cast<int>(i)), lsnToFrame(r.lsn),
                           r.control, r.isrc});
  }
  made.leadOut = lsnToFrame(raw.leadOut);
  made.catalog = raw.catalog;
  toc = std::move(made);
  return Err::Ok;
}

size_t writeTocRecords(const Toc& toc, std::span<MCI_TOC_REC> out) {
  size_t written = 0;
  for (const auto& t : toc.tracks) {
    if (written == out.size()) return written;
    const IsrcFields isrc = packIsrc(t.isrc);
    MCI_TOC_REC rec;
    std::memset(&rec, 0, sizeof rec);
    rec.TrackNum = t.number;
    rec.ulStartAddr = t.start * kMmtimePerFrame;
    rec.ulEndAddr = toc.trackEnd(t) * kMmtimePerFrame;
    rec.Control = t.control;
    rec.usCountry = isrc.country;
    rec.ulOwner = isrc.owner;
    rec.ulSerialNum = isrc.serial;
    // The caller's buffer has no alignment promise; copy bytes.
    std::memcpy(&out[written++], &rec, sizeof rec);
  }
  // The zeroed end record is written only if there is room: three tracks in five slots return 4,
  // in three slots 3 with no end record.
  if (written < out.size()) {
    MCI_TOC_REC end;
    std::memset(&end, 0, sizeof end);
    std::memcpy(&out[written++], &end, sizeof end);
  }
  return written;
}

}  // namespace mdm
