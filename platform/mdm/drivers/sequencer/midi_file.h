// Standard MIDI Files (formats 0 and 1, bare or in a RIFF RMID wrapper) read
// into tracks of timed events. The file is outside input: every length is
// checked against the bytes that are there, and the work is bounded, so a
// damaged track ends where its damage starts and the part before it plays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mdm::midi {

enum class EventKind : uint8_t {
  Channel,  // a channel message: status and one or two data bytes
  Sysex,    // an F0 message, its bytes (without F0 and a closing F7) in Song::sysex
  Tempo,    // microseconds per quarter note
};

struct Event {
  uint64_t tick = 0;  // from the start of the song
  EventKind kind = EventKind::Channel;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t value = 0;   // Tempo: microseconds per quarter; Sysex: offset into Song::sysex
  uint32_t length = 0;  // Sysex: its length

  uint8_t type() const { return status & 0xF0; }
  uint8_t channel() const { return status & 0x0F; }
};

struct Track {
  std::vector<Event> events;  // in the order of the file, ticks never falling
  uint64_t endTick = 0;       // its end of track, or its last event's tick
};

// The time base of the file's ticks.
struct Division {
  uint16_t ticksPerQuarter = 0;  // when the ticks count quarter notes
  uint8_t framesPerSecond = 0;   // when they count SMPTE frames: 24, 25, 29 (30 drop) or 30
  uint8_t ticksPerFrame = 0;
  bool smpte() const { return framesPerSecond != 0; }
};

struct Song {
  uint16_t format = 0;
  uint16_t declaredTracks = 0;  // the header's count
  Division division;
  std::vector<Track> tracks;  // those the file holds, up to the header's count
  std::vector<uint8_t> sysex;
  uint64_t endTick = 0;  // the latest track end
};

// Bounds on what one file may hold, each refusing a file past it whole,
// never playing part of it: 256 MiB, and events as 1.5 GiB of memory hold
// them (24 bytes each). Its system exclusive messages are bounded by the
// file.
inline constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;
struct Limits {
  uint32_t tracks = 1024;
  uint64_t events = uint64_t{1} << 26;
};

struct ReadResult {
  bool ok = false;
  Song song;
  std::string problem;  // why the file is refused: words that go into an error text
  bool limit = false;   // the file is refused for a limit, not for what it is
};

// The words for a file larger than kMaxFileBytes.
std::string tooLarge();

ReadResult readSong(std::span<const uint8_t> bytes, const Limits& limits = {});

}  // namespace mdm::midi
