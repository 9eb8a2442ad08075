#include "midi_file.h"

#include <algorithm>
#include <string_view>

namespace mdm::midi {
namespace {

// Ticks beyond this are damage: no song is that long, and sums of them stay
// far from overflowing.
constexpr uint64_t kMaxTick = uint64_t{1} << 32;

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
  size_t left() const { return b_.size() - at_; }
  bool done() const { return at_ == b_.size(); }
  bool skip(size_t n) {
    if (n > left()) return false;
    at_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    if (done()) return false;
    v = b_[at_++];
    return true;
  }
  bool be16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(b_[at_] << 8 | b_[at_ + 1]);
    at_ += 2;
    return true;
  }
  bool be32(uint32_t& v) { return fixed(v, true); }
  bool le32(uint32_t& v) { return fixed(v, false); }
  bool tag(std::string_view& t) {
    if (left() < 4) return false;
    t = std::string_view(reinterpret_cast<const char*>(b_.data() + at_), 4);
    at_ += 4;
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool varlen(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t c = 0;
      if (!u8(c)) return false;
      v = v << 7 | (c & 0x7F);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }
  // The next `n` bytes, or fewer when the data ends first.
  std::span<const uint8_t> take(size_t n) {
    n = std::min(n, left());
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  bool fixed(uint32_t& v, bool big) {
    if (left() < 4) return false;
    const uint8_t* p = b_.data() + at_;
    v = big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
            : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    at_ += 4;
    return true;
  }
  std::span<const uint8_t> b_;
  size_t at_ = 0;
};

// Data bytes each channel message takes, by its high nibble.
int dataBytes(uint8_t status) {
  const uint8_t type = status & 0xF0;
  return type == 0xC0 || type == 0xD0 ? 1 : 2;
}

// Reads one track's events; it ends at its end-of-track event, at the end of
// its chunk, or where it is damaged. `budget` counts the events the song may
// still hold: false when the track holds more.
bool readTrack(std::span<const uint8_t> chunk, Song& song, uint64_t& budget) {
  Track track;
  Bytes in(chunk);
  uint64_t tick = 0;
  uint8_t running = 0;
  // False once the song holds all the events it may.
  const auto add = [&](const Event& e) {
    if (budget == 0) return false;
    track.events.push_back(e);
    --budget;
    return true;
  };
  while (!in.done()) {
    uint32_t delta = 0;
    if (!in.varlen(delta) || tick + delta > kMaxTick) break;
    const uint64_t at = tick + delta;
    uint8_t b = 0;
    if (!in.u8(b)) break;
    if (b == 0xFF) {
      uint8_t type = 0;
      uint32_t length = 0;
      if (!in.u8(type) || !in.varlen(length) || length > in.left()) break;
      const auto data = in.take(length);
      tick = at;
      if (type == 0x2F) {
        track.endTick = tick;
        break;
      }
      if (type == 0x51 && length >= 3) {
        const uint32_t tempo = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
        // A tempo of 0 would stop time; the tempo in force stays.
        if (tempo != 0 && !add({at, EventKind::Tempo, 0xFF, 0, 0, tempo, 0})) return false;
      }
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      uint32_t length = 0;
      // An unterminated message (longer than its track) ends the track.
      if (!in.varlen(length) || length > in.left()) break;
      auto data = in.take(length);
      tick = at;
      running = 0;
      if (b == 0xF7) continue;  // an escape or a continuation: not sent
      if (!data.empty() && data.back() == 0xF7) data = data.first(data.size() - 1);
      if (!add({at, EventKind::Sysex, 0xF0, 0, 0, static_cast<uint32_t>(song.sysex.size()),
                static_cast<uint32_t>(data.size())}))
        return false;
      song.sysex.insert(song.sysex.end(), data.begin(), data.end());
      continue;
    }
    Event e{at, EventKind::Channel};
    if (b >= 0xF0) break;  // system messages have no place in a file
    if (b >= 0x80) {
      running = b;
      if (!in.u8(e.data1)) break;
    } else {
      if (running == 0) break;  // running status with no status before it
      e.data1 = b;
    }
    e.status = running;
    if (dataBytes(running) == 2 && !in.u8(e.data2)) break;
    if (e.data1 >= 0x80 || e.data2 >= 0x80) break;
    tick = at;
    if (!add(e)) return false;
  }
  if (track.endTick == 0 && !track.events.empty()) track.endTick = track.events.back().tick;
  song.endTick = std::max(song.endTick, track.endTick);
  song.tracks.push_back(std::move(track));
  return true;
}

// The Standard MIDI File inside a RIFF RMID file: its "data" chunk.
bool unwrapRmid(std::span<const uint8_t>& bytes, std::string& problem) {
  Bytes in(bytes);
  std::string_view riff, form;
  uint32_t size = 0;
  in.tag(riff);
  if (!in.le32(size) || !in.tag(form) || form != "RMID") {
    problem = "a RIFF file but not a MIDI file (no RMID form)";
    return false;
  }
  while (true) {
    std::string_view id;
    uint32_t length = 0;
    if (!in.tag(id) || !in.le32(length)) {
      problem = "a RIFF MIDI file with no data chunk";
      return false;
    }
    if (id == "data") {
      bytes = in.take(length);
      return true;
    }
    if (!in.skip(length) || !in.skip(length & 1)) {
      problem = "a RIFF MIDI file with no data chunk";
      return false;
    }
  }
}

}  // namespace

std::string tooLarge() {
  return "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, the most a MIDI file may be";
}

ReadResult readSong(std::span<const uint8_t> bytes, const Limits& limits) {
  ReadResult r;
  if (bytes.size() > kMaxFileBytes) {
    r.problem = tooLarge();
    r.limit = true;
    return r;
  }
  if (bytes.size() >= 4 &&
      std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "RIFF") {
    if (!unwrapRmid(bytes, r.problem)) return r;
  }
  Bytes in(bytes);
  std::string_view id;
  uint32_t headerLength = 0;
  if (!in.tag(id) || id != "MThd") {
    r.problem = "not a MIDI file (no MThd header)";
    return r;
  }
  Song& song = r.song;
  uint16_t division = 0;
  if (!in.be32(headerLength) || headerLength < 6 || !in.be16(song.format) ||
      !in.be16(song.declaredTracks) || !in.be16(division) || !in.skip(headerLength - 6)) {
    r.problem = "a MIDI file cut short in its header";
    return r;
  }
  if (song.format > 2) {
    r.problem = "a MIDI file of unknown format " + std::to_string(song.format);
    return r;
  }
  if (song.format == 2) {
    r.problem = "a MIDI file of format 2 (independent patterns), which is not played";
    return r;
  }
  if (song.declaredTracks == 0) {
    r.problem = "a MIDI file with no tracks";
    return r;
  }
  if (division & 0x8000) {
    const int fps = -static_cast<int8_t>(division >> 8);
    song.division.ticksPerFrame = static_cast<uint8_t>(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || song.division.ticksPerFrame == 0) {
      r.problem = "a MIDI file with an SMPTE division of no known frame rate";
      return r;
    }
    song.division.framesPerSecond = static_cast<uint8_t>(fps);
  } else if (division == 0) {
    r.problem = "a MIDI file with a division of 0 ticks per quarter note";
    return r;
  } else {
    song.division.ticksPerQuarter = division;
  }

  uint64_t budget = limits.events;
  while (song.tracks.size() < song.declaredTracks && in.left() >= 8) {
    uint32_t length = 0;
    in.tag(id);
    in.be32(length);
    // A chunk longer than the file holds what the file has of it.
    const auto chunk = in.take(length);
    if (id != "MTrk") continue;
    if (song.tracks.size() == limits.tracks) {
      r.problem =
          "more than " + std::to_string(limits.tracks) + " tracks, the most a MIDI file may hold";
      r.limit = true;
      return r;
    }
    if (!readTrack(chunk, song, budget)) {
      r.problem =
          "more than " + std::to_string(limits.events) + " events, the most a MIDI file may hold";
      r.limit = true;
      return r;
    }
  }
  if (song.tracks.empty()) {
    r.problem = "a MIDI file cut short before its first track";
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace mdm::midi
