// Standard MIDI Files written at test time: tracks of (delta, bytes) events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdm::test {

struct MidiEvent {
  uint32_t delta;     // ticks since the track's last event
  std::string bytes;  // the event as the file holds it, after its delta
};
using MidiTrack = std::vector<MidiEvent>;

inline std::string varlen(uint32_t v) {
  std::string out(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return out;
}

inline std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

inline std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

inline MidiEvent noteOn(uint32_t delta, int channel, int key, int velocity = 100) {
  return {delta, bytes({0x90 | channel, key, velocity})};
}
inline MidiEvent noteOff(uint32_t delta, int channel, int key) {
  return {delta, bytes({0x80 | channel, key, 64})};
}
inline MidiEvent program(uint32_t delta, int channel, int number) {
  return {delta, bytes({0xC0 | channel, number})};
}
inline MidiEvent tempo(uint32_t delta, uint32_t microsPerQuarter) {
  return {delta, bytes({0xFF, 0x51, 3}) + be32(microsPerQuarter).substr(1)};
}
inline MidiEvent endOfTrack(uint32_t delta = 0) { return {delta, bytes({0xFF, 0x2F, 0})}; }

inline std::string trackChunk(const MidiTrack& track) {
  std::string data;
  for (const auto& e : track) data += varlen(e.delta) + e.bytes;
  return "MTrk" + be32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string midiHeader(uint16_t format, uint16_t tracks, uint16_t division) {
  return "MThd" + be32(6) + be16(format) + be16(tracks) + be16(division);
}

// A whole file; `division` is ticks per quarter note, or an SMPTE division.
inline std::string midiFile(const std::vector<MidiTrack>& tracks, uint16_t division = 480,
                            uint16_t format = 1) {
  std::string out = midiHeader(format, static_cast<uint16_t>(tracks.size()), division);
  for (const auto& t : tracks) out += trackChunk(t);
  return out;
}

}  // namespace mdm::test
