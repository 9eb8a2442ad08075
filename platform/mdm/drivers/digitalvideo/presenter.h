// Presents a range of the movie's frames on a thread of its own, each when
// the player's clock reaches its time. A frame more than one frame's time
// late is dropped and counted, unless the output keeps every frame; then the
// frames wait for nothing but the decoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/player.h"
#include "clock.h"
#include "frame_output.h"
#include "movie_clock.h"
#include "video_track.h"

namespace mdm {

class Presenter {
 public:
  Presenter(VideoTrack& track, Player& player, Clock& clock, MovieClock timing)
      : track_(track), player_(player), clock_(clock), timing_(timing) {}
  ~Presenter() { close(); }

  // Presents frames [first, end) on `output`, or only keeps time when it is
  // null; the player must be playing the same range.
  void start(int64_t first, int64_t end, FrameOutput* output);
  // Ends the range in play; what it presented stays presented.
  void halt();
  // Ends the thread.
  void close();
  // Waits until the range is presented or the thread halted; the error that
  // ended it, with its text in `detail`.
  Err wait(std::string& detail);
  // The frames dropped as late in the range in play, or the last one.
  uint64_t dropped();
  // The first frame of the range in play, or the last one, not yet presented
  // (nor dropped): where a play after a pause goes on.
  int64_t unshown();

 private:
  struct Range {
    int64_t first;
    int64_t end;
    FrameOutput* output;
  };
  void loop();
  void run(const Range& range);
  // Waits until frame `index` is due; false when halted.
  bool waitFor(int64_t index, bool& late);
  void fail(Err error, std::string detail);

  VideoTrack& track_;
  Player& player_;
  Clock& clock_;
  const MovieClock timing_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Range> next_;
  bool closing_ = false;
  bool halting_ = false;
  bool running_ = false;
  Err error_ = Err::Ok;
  std::string errorDetail_;
  uint64_t dropped_ = 0;
  int64_t unshown_ = 0;
};

}  // namespace mdm
