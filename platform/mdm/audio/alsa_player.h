// The player of an ALSA output: a thread per play feeds the PCM in small
// blocks from the source, at the source's own depth and rate, scaled by the
// volume.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "alsa_pcm.h"
#include "player.h"

namespace mdm {

class AlsaPlayer final : public Player {
 public:
  AlsaPlayer(std::string output, std::shared_ptr<SampleSource> source);
  ~AlsaPlayer() override;

  Err play(uint64_t from, uint64_t to, std::string& detail) override;
  void pause() override;
  Err resume(std::string& detail) override;
  void stop() override;
  void cut() override;
  void seek(uint64_t frame) override;
  PlayState state() override;
  Err wait(std::string& detail) override;
  void setVolume(const Volume& volume) override;

 private:
  Err start(uint64_t from, uint64_t to, std::string& detail);
  // Ends the thread, a source that ramps down ramped; the position is what
  // had been heard.
  void halt();
  // Ends the play as `mode` where it is heard now; a source that ramps down
  // is released and rings out on the thread. False when it is not ringing.
  bool releaseAt(Mode mode);
  void run(AlsaPcm& pcm);
  // The run with samples of type Sample, the source's depth.
  template <class Sample>
  void feed(AlsaPcm& pcm);
  uint64_t heard();

  const std::string output_;
  const std::shared_ptr<SampleSource> held_;
  SampleSource& source_;  // *held_
  const PcmFormat format_;
  std::mutex control_;  // one command at a time starts or ends the thread
  std::mutex mutex_;    // the fields below
  std::condition_variable ended_;
  std::thread thread_;
  std::atomic<bool> halting_{false};
  std::atomic<bool> releasing_{false};  // a stop or pause: ring out, play over
  std::unique_ptr<AlsaPcm> pcm_;        // while a run is on
  bool running_ = false;
  bool pausing_ = false;  // the run in progress ends paused
  Mode mode_ = Mode::Stopped;
  uint64_t position_ = 0;  // when not running
  uint64_t from_ = 0;      // the run's range
  uint64_t to_ = 0;
  uint64_t written_ = 0;  // frames of the run handed to ALSA
  uint64_t generation_ = 0;
  Err error_ = Err::Ok;
  std::string errorDetail_;
  Volume volume_;
};

}  // namespace mdm
