// A movie's frames presented against the sound's clock, through the
// digitalvideo device's own reader and presenter: the time from a play to its
// first frame presented, and how far from its time each frame of a whole play
// is presented, on the silent output's clock (the steady one, real time).
//
//   movie_latency MOVIE RUNS   prints the median time to the first frame in
//                              microseconds, the worst lateness of a frame in
//                              frames (thousandths) and the frames dropped
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/player.h"
#include "clock.h"
#include "frame_output.h"
#include "movie_clock.h"
#include "presenter.h"
#include "video_track.h"

namespace {

using Steady = std::chrono::steady_clock;

// Notes when each frame comes and where the clock stands then.
class TimedOutput final : public mdm::FrameOutput {
 public:
  TimedOutput(mdm::Player& player, const mdm::VideoTrack& track) : player_(player), track_(track) {}
  mdm::Err present(const AVFrame& frame, std::string&) override {
    if (count_++ == 0) first_ = Steady::now();
    clock_.emplace_back(track_.indexOf(&frame), player_.state().frame);
    return mdm::Err::Ok;
  }
  void reset() {
    count_ = 0;
    clock_.clear();
  }
  int count() const { return count_; }
  Steady::time_point first() const { return first_; }
  // Each presented frame's number and the clock then.
  const std::vector<std::pair<int64_t, uint64_t>>& clock() const { return clock_; }

 private:
  mdm::Player& player_;
  const mdm::VideoTrack& track_;
  std::atomic<int> count_{0};
  Steady::time_point first_;
  std::vector<std::pair<int64_t, uint64_t>> clock_;
};

class Silence final : public mdm::SampleSource {
 public:
  explicit Silence(uint64_t frames) : frames_(frames) {}
  mdm::PcmFormat format() const override { return {48000, 1}; }
  uint64_t frames() const override { return frames_; }
  bool read(uint64_t, std::span<int16_t> out, std::string&) override {
    std::fill(out.begin(), out.end(), int16_t{0});
    return true;
  }

 private:
  uint64_t frames_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int runs = std::atoi(argv[2]);
  std::string why;
  auto ff = mdm::loadFfmpeg(why);
  mdm::Failure failure;
  auto track = ff ? mdm::VideoTrack::open(ff, argv[1], failure) : nullptr;
  if (!track) {
    std::fprintf(stderr, "%s%s\n", why.c_str(), failure.detail.c_str());
    return 1;
  }
  const mdm::MovieInfo& info = track->info();
  const mdm::MovieClock timing{info.rate, 48000};
  auto held = std::make_shared<Silence>(timing.sampleOfMs(info.lengthMs));
  const Silence& silence = *held;
  auto player = mdm::makePlayer("none", held, mdm::steadyClock());
  mdm::Presenter presenter(*track, *player, mdm::steadyClock(), timing);
  TimedOutput out(*player, *track);
  std::vector<double> first;
  for (int i = 0; i < runs; ++i) {
    out.reset();
    const Steady::time_point start = Steady::now();
    std::string detail;
    player->play(0, silence.frames(), detail);
    presenter.start(0, info.frames, &out);
    while (out.count() == 0) std::this_thread::yield();
    first.push_back(std::chrono::duration<double, std::micro>(out.first() - start).count());
    presenter.halt();
    player->stop();
  }
  std::sort(first.begin(), first.end());
  // One whole play: each frame's lateness against its due time.
  out.reset();
  std::string detail;
  player->play(0, silence.frames(), detail);
  presenter.start(0, info.frames, &out);
  presenter.wait(detail);
  double worst = 0;
  for (const auto& [index, at] : out.clock()) {
    const double late = static_cast<double>(at) - static_cast<double>(timing.sampleOf(index));
    worst = std::max(worst, std::abs(late) / static_cast<double>(timing.sampleOf(1)));
  }
  std::printf("%.0f %.0f %llu\n", first[first.size() / 2], worst * 1000,
              static_cast<unsigned long long>(presenter.dropped()));
  return 0;
}
