#include "chase.h"

#include <array>
#include <map>
#include <queue>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace mdm::midi {
namespace {

constexpr int kBend = 128;  // slots past the 128 controllers
constexpr int kPressure = 129;
constexpr int kSlots = 130;
constexpr int32_t kUnset = -1;
// How many events are walked between two looks at the interruption.
constexpr size_t kWalkSlice = 4096;

enum Controller : uint8_t {
  kBankMsb = 0,
  kDataMsb = 6,
  kBankLsb = 32,
  kDataLsb = 38,
  kDataIncrement = 96,
  kDataDecrement = 97,
  kNrpnLsb = 98,
  kNrpnMsb = 99,
  kRpnLsb = 100,
  kRpnMsb = 101,
  kAllSoundOff = 120,
  kResetControllers = 121,
  kAllNotesOff = 123,
};

bool isSelection(int cc) { return cc >= kNrpnLsb && cc <= kRpnMsb; }

// A channel's state, in two parts split at its last reset of all controllers:
// what was set before it (some of which the reset keeps) and what after.
// Sending the first, the reset, then the second sets what the history set,
// without knowing which controllers the synthesizer resets.
struct Channel {
  std::array<int32_t, kSlots> before;
  std::array<int32_t, kSlots> after;
  int32_t program = kUnset;
  std::array<int32_t, 2> programBank{kUnset, kUnset};  // the bank the program was chosen from
  bool reset = false;
  bool nrpn = false;  // which kind of parameter was selected last
  // Data entry per parameter: (nrpn, msb, lsb) to its MSB and LSB.
  std::map<uint32_t, std::array<int32_t, 2>> parameters;

  Channel() {
    before.fill(kUnset);
    after.fill(kUnset);
  }
  int32_t current(int slot) const { return after[slot] != kUnset ? after[slot] : before[slot]; }
  int32_t selected(int cc) const {
    const int32_t v = current(cc);
    return v == kUnset ? 127 : v;  // the null parameter
  }

  void control(uint8_t cc, uint8_t value) {
    switch (cc) {
      case kAllSoundOff:
      case kAllNotesOff:
      case kDataIncrement:  // steps from a value the chase may not have: not chased
      case kDataDecrement:
        return;
      case kResetControllers:
        for (int s = 0; s < kSlots; ++s) {
          if (after[s] != kUnset) before[s] = std::exchange(after[s], kUnset);
        }
        reset = true;
        return;
      case kDataMsb:
      case kDataLsb: {
        const uint32_t key = nrpn ? 1u << 14 | selected(kNrpnMsb) << 7 | selected(kNrpnLsb)
                                  : selected(kRpnMsb) << 7 | selected(kRpnLsb);
        auto [it, added] = parameters.try_emplace(key, std::array<int32_t, 2>{kUnset, kUnset});
        it->second[cc == kDataLsb ? 1 : 0] = value;
        return;
      }
      default:
        if (isSelection(cc)) nrpn = cc == kNrpnLsb || cc == kNrpnMsb;
        after[cc] = value;
    }
  }
};

void message(std::vector<Event>& out, uint8_t status, uint8_t data1, uint8_t data2 = 0) {
  out.push_back({0, EventKind::Channel, status, data1, data2, 0, 0});
}

void selection(std::vector<Event>& out, uint8_t channel, const std::array<int32_t, kSlots>& slots,
               bool nrpnLast) {
  const auto pair = [&](uint8_t msb, uint8_t lsb) {
    for (uint8_t cc : {msb, lsb}) {
      if (slots[cc] != kUnset) message(out, 0xB0 | channel, cc, static_cast<uint8_t>(slots[cc]));
    }
  };
  if (nrpnLast) {
    pair(kRpnMsb, kRpnLsb);
    pair(kNrpnMsb, kNrpnLsb);
  } else {
    pair(kNrpnMsb, kNrpnLsb);
    pair(kRpnMsb, kRpnLsb);
  }
}

void slots(std::vector<Event>& out, uint8_t channel, const std::array<int32_t, kSlots>& slots,
           bool nrpnLast) {
  for (int cc = 0; cc < 128; ++cc) {
    if (slots[cc] == kUnset || isSelection(cc)) continue;
    message(out, 0xB0 | channel, static_cast<uint8_t>(cc), static_cast<uint8_t>(slots[cc]));
  }
  if (slots[kBend] != kUnset) {
    message(out, 0xE0 | channel, slots[kBend] & 0x7F, static_cast<uint8_t>(slots[kBend] >> 7));
  }
  if (slots[kPressure] != kUnset) {
    message(out, 0xD0 | channel, static_cast<uint8_t>(slots[kPressure]));
  }
  selection(out, channel, slots, nrpnLast);
}

void emit(const Channel& c, uint8_t channel, std::vector<Event>& out) {
  const uint8_t cc = 0xB0 | channel;
  if (c.program != kUnset) {
    if (c.programBank[0] != kUnset) message(out, cc, kBankMsb, c.programBank[0]);
    if (c.programBank[1] != kUnset) message(out, cc, kBankLsb, c.programBank[1]);
    message(out, 0xC0 | channel, static_cast<uint8_t>(c.program));
  }
  for (const auto& [key, data] : c.parameters) {
    const bool nrpn = key >> 14 != 0;
    message(out, cc, nrpn ? kNrpnMsb : kRpnMsb, key >> 7 & 0x7F);
    message(out, cc, nrpn ? kNrpnLsb : kRpnLsb, key & 0x7F);
    if (data[0] != kUnset) message(out, cc, kDataMsb, static_cast<uint8_t>(data[0]));
    if (data[1] != kUnset) message(out, cc, kDataLsb, static_cast<uint8_t>(data[1]));
  }
  slots(out, channel, c.before, c.nrpn);
  if (c.reset) message(out, cc, kResetControllers, 0);
  slots(out, channel, c.after, c.nrpn);
}

// GM System On and GM2 System On: FluidSynth resets every channel on them.
bool isSystemReset(std::span<const uint8_t> data) {
  return data.size() == 4 && data[0] == 0x7E && data[2] == 0x09 && (data[3] == 1 || data[3] == 3);
}

}  // namespace

bool chase(const Song& song, uint64_t tick, const std::atomic<bool>& interrupted, Chased& out) {
  std::array<Channel, 16> channels;
  const Event* systemReset = nullptr;
  std::vector<const Event*> sysex;
  // The tracks merged in time, the earlier track first at one tick.
  using Next = std::pair<uint64_t, size_t>;  // (tick, track)
  std::priority_queue<Next, std::vector<Next>, std::greater<>> due;
  out.cursor.assign(song.tracks.size(), 0);
  for (size_t t = 0; t < song.tracks.size(); ++t) {
    const auto& events = song.tracks[t].events;
    if (!events.empty() && events[0].tick < tick) due.push({events[0].tick, t});
  }
  size_t walked = 0;
  while (!due.empty()) {
    if (++walked % kWalkSlice == 0 && interrupted.load(std::memory_order_relaxed)) return false;
    const size_t t = due.top().second;
    due.pop();
    const auto& events = song.tracks[t].events;
    size_t& i = out.cursor[t];
    const Event& e = events[i];
    if (++i < events.size() && events[i].tick < tick) due.push({events[i].tick, t});
    if (e.kind == EventKind::Sysex) {
      if (isSystemReset(std::span(song.sysex).subspan(e.value, e.length))) {
        systemReset = &e;
        sysex.clear();
        channels = {};
      } else {
        sysex.push_back(&e);
      }
      continue;
    }
    if (e.kind != EventKind::Channel) continue;
    Channel& c = channels[e.channel()];
    switch (e.type()) {
      case 0xB0:
        c.control(e.data1, e.data2);
        break;
      case 0xC0:
        c.program = e.data1;
        c.programBank = {c.current(kBankMsb), c.current(kBankLsb)};
        break;
      case 0xD0:
        c.after[kPressure] = e.data1;
        break;
      case 0xE0:
        c.after[kBend] = e.data2 << 7 | e.data1;
        break;
      default:  // notes, and their pressure, do not outlast the chase
        break;
    }
  }
  out.messages.clear();
  if (systemReset != nullptr) out.messages.push_back(*systemReset);
  // A system exclusive message sets what it sets: only the last of the same
  // bytes counts, in its place among the others.
  std::unordered_set<std::string_view> seen;
  std::vector<const Event*> last;
  for (auto it = sysex.rbegin(); it != sysex.rend(); ++it) {
    const auto* bytes = reinterpret_cast<const char*>(song.sysex.data()) + (*it)->value;
    if (seen.insert(std::string_view(bytes, (*it)->length)).second) last.push_back(*it);
  }
  for (auto it = last.rbegin(); it != last.rend(); ++it) out.messages.push_back(**it);
  for (uint8_t channel = 0; channel < 16; ++channel) emit(channels[channel], channel, out.messages);
  return true;
}

}  // namespace mdm::midi
