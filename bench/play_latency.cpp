// Time from a play request to the first block handed to ALSA, through the
// player that every sounding device uses, to the PCM named on the command
// line (null by default). The first block has been written once the source
// is asked for the second, so that moment is what is timed.
//
//   play_latency [PCM] [RUNS]   prints the median and the worst in microseconds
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

namespace {

using Steady = std::chrono::steady_clock;

class TimedSource final : public mdm::SampleSource {
 public:
  mdm::PcmFormat format() const override { return {}; }
  uint64_t frames() const override { return 44100 * 10; }
  bool read(uint64_t, std::span<int16_t> out, std::string&) override {
    std::fill(out.begin(), out.end(), int16_t{0});
    if (++reads_ == 2) secondRead_ = Steady::now();
    return true;
  }
  void reset() { reads_ = 0; }
  bool handedOver() const { return reads_ >= 2; }
  Steady::time_point secondRead() const { return secondRead_; }

 private:
  std::atomic<int> reads_{0};
  Steady::time_point secondRead_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string pcm = argc > 1 ? argv[1] : "null";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  auto held = std::make_shared<TimedSource>();
  TimedSource& source = *held;
  auto player = mdm::makePlayer(pcm, held, mdm::steadyClock());
  std::vector<double> micros;
  for (int i = 0; i < runs; ++i) {
    source.reset();
    std::string detail;
    const auto start = Steady::now();
    if (player->play(0, source.frames(), detail) != mdm::Err::Ok) {
      std::fprintf(stderr, "play_latency: %s\n", detail.c_str());
      return 1;
    }
    while (!source.handedOver()) std::this_thread::yield();
    micros.push_back(
        std::chrono::duration<double, std::micro>(source.secondRead() - start).count());
    player->stop();
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%.0f %.0f\n", micros[micros.size() / 2], micros.back());
  return 0;
}
