// Time from a play request to the first block handed to ALSA for a MIDI file,
// through the sequencer's scheduler and the shared player, to the PCM named
// on the command line: the soundfont already loaded, every play from a
// position in the middle (so the song's state there is chased on a fresh
// synthesizer). Also the soundfont's own load time.
//
//   sequencer_latency SOUNDFONT MIDI-FILE [PCM] [RUNS]
//   prints: median worst soundfont-load, in microseconds
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "clock.h"
#include "song_file.h"
#include "song_source.h"
#include "soundfont.h"

namespace {

using Steady = std::chrono::steady_clock;

// The song, with the moment the player asks for its second block noted: the
// first has then been handed to ALSA.
class TimedSong final : public mdm::SampleSource {
 public:
  explicit TimedSong(mdm::SongSource& song) : song_(song) {}
  mdm::PcmFormat format() const override { return song_.format(); }
  uint64_t frames() const override { return song_.frames(); }
  // Noted as the second read starts, not when it returns: that read renders
  // the next 32768 frames, three quarters of a second of music.
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override {
    if (reads_ == 1) {
      secondRead_ = Steady::now();
      reads_ = 2;
    }
    const bool ok = song_.read(first, out, detail);
    if (reads_ == 0) reads_ = 1;
    return ok;
  }
  // So that a stop ends the read in progress at once, as the device's does.
  void interrupt(bool on) override { song_.interrupt(on); }
  // So that a stop rings out and the next play ramps it down, as the device's.
  bool rampsDown() const override { return true; }
  void release() override { song_.release(); }
  uint64_t fade(std::span<int16_t> out) override { return song_.fade(out); }
  void reset() { reads_ = 0; }
  bool handedOver() const { return reads_ >= 2; }
  Steady::time_point secondRead() const { return secondRead_; }

 private:
  mdm::SongSource& song_;
  std::atomic<int> reads_{0};
  Steady::time_point secondRead_;
};

double since(Steady::time_point start, Steady::time_point end) {
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sequencer_latency SOUNDFONT MIDI-FILE [PCM] [RUNS]\n");
    return 2;
  }
  const std::string pcm = argc > 3 ? argv[3] : "null";
  const int runs = argc > 4 ? std::atoi(argv[4]) : 200;
  std::string detail;
  mdm::midi::Song parsed;
  if (mdm::readSongFile(argv[2], parsed, detail) != mdm::Err::Ok) {
    std::fprintf(stderr, "sequencer_latency: %s\n", detail.c_str());
    return 1;
  }
  const auto loadStart = Steady::now();
  mdm::Err error = mdm::Err::Ok;
  auto font = mdm::Soundfont::load(argv[1], error, detail);
  const double load = since(loadStart, Steady::now());
  if (!font) {
    std::fprintf(stderr, "sequencer_latency: %s\n", detail.c_str());
    return 1;
  }
  mdm::SongSource song(std::move(parsed));
  song.attach(font);
  auto held = std::make_shared<TimedSong>(song);
  TimedSong& timed = *held;
  auto player = mdm::makePlayer(pcm, held, mdm::steadyClock());
  const uint64_t from = song.frames() / 2;
  std::vector<double> micros;
  for (int i = 0; i < runs; ++i) {
    timed.reset();
    const auto start = Steady::now();
    song.restart();
    if (player->play(from, song.frames(), detail) != mdm::Err::Ok) {
      std::fprintf(stderr, "sequencer_latency: %s\n", detail.c_str());
      return 1;
    }
    while (!timed.handedOver()) std::this_thread::yield();
    micros.push_back(since(start, timed.secondRead()));
    player->stop();
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%.0f %.0f %.0f\n", micros[micros.size() / 2], micros.back(), load);
  return 0;
}
