// A disc's table of contents as the device keeps it, and its conversion to
// the MCI_TOC_REC records of MCI_GETTOC.
#pragma once

#include <mediactl/mdm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "language/errors.h"

namespace mdm {

// Frames are CD frames (1/75 s) on the absolute disc clock that starts at MSF
// 00:00:00, so LSN 0 is frame 150.
inline constexpr uint32_t kPregapFrames = 150;
// The sample of a disc's audio at absolute frame `frame`, in CD frames of
// `samplesPerFrame` samples; the pregap's frames are sample 0.
inline constexpr uint64_t sampleOfFrame(uint32_t frame, uint64_t samplesPerFrame) {
  return frame < kPregapFrames ? 0 : uint64_t{frame - kPregapFrames} * samplesPerFrame;
}
inline constexpr uint32_t kFramesPerSecond = 75;
// MCI media time counts 1/3000 s: one frame is 40 units.
inline constexpr uint32_t kMmtimePerFrame = 40;

// Control nibble bits of a track.
inline constexpr uint8_t kControlPreEmphasis = 0x01;
inline constexpr uint8_t kControlCopyPermitted = 0x02;
inline constexpr uint8_t kControlData = 0x04;
inline constexpr uint8_t kControlFourChannel = 0x08;

struct TrackEntry {
  uint8_t number = 0;
  uint32_t start = 0;  // absolute frame
  uint8_t control = 0;
  std::string isrc;  // as the disc gives it; empty when the track has none
  bool audio() const { return (control & kControlData) == 0; }
};

struct Toc {
  std::vector<TrackEntry> tracks;  // in track order, numbers ascending
  uint32_t leadOut = 0;            // absolute frame where the last track ends
  std::string catalog;             // media catalogue number (UPC/EAN), may be empty

  bool empty() const { return tracks.empty(); }
  uint32_t firstTrack() const { return tracks.empty() ? 0 : tracks.front().number; }
  uint32_t lastTrack() const { return tracks.empty() ? 0 : tracks.back().number; }
  uint32_t start() const { return tracks.empty() ? leadOut : tracks.front().start; }
  // The entry of track number n, or null when the disc has no such track.
  const TrackEntry* track(uint32_t n) const;
  // Where track n ends: the next track's start, or the lead-out.
  uint32_t trackEnd(const TrackEntry& t) const;
  // The track that holds frame f; the last track for the lead-out and beyond,
  // the first track before the first start. Null on an empty table.
  const TrackEntry* trackAt(uint32_t frame) const;
};

// Frame where a track at LSN lsn starts.
constexpr uint32_t lsnToFrame(int32_t lsn) { return static_cast<uint32_t>(lsn) + kPregapFrames; }

// The last frame whose media time fits 32 bits (about 397 hours). Discs
// longer than a CD are fine (long mixes are written as cue sheets too); msf
// times then show minutes past 99 in full.
inline constexpr uint32_t kMaxFrame = UINT32_MAX / kMmtimePerFrame;

// A table of contents as a drive or image reports it, before any check.
struct RawTrack {
  int32_t lsn = 0;
  uint8_t control = 0;
  std::string isrc;
};

struct RawToc {
  int first = 0;  // number of the first track
  std::vector<RawTrack> tracks;
  int32_t leadOut = 0;  // LSN
  std::string catalog;
};

// Takes a reported table when its tracks are numbered 1 to 99 and start in
// order from LSN 0 up to a lead-out within kMaxFrame; DeviceNotReady
// otherwise, since a disc that reports such a table cannot be played right.
Err makeToc(const RawToc& raw, Toc& toc);

struct IsrcFields {
  uint16_t country = 0;
  uint32_t owner = 0;
  uint32_t serial = 0;
};

// "CC-OOO-YY-NNNNN", hyphens optional: country packs the two letters with
// the first in the low byte, owner the three characters the same way, and
// serial is YY * 100000 + NNNNN. Anything else, an empty text included, is
// all zeros.
IsrcFields packIsrc(std::string_view isrc);

// Writes one record per track while there is room for it, then one record
// with track number 0 if there is room left. Returns the records written.
size_t writeTocRecords(const Toc& toc, std::span<MCI_TOC_REC> out);

}  // namespace mdm
