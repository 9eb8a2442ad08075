// The silent player of the output "none": nothing sounds, and position and
// mode move with the clock as they would while playing.
#pragma once

#include <mutex>

#include "player.h"

namespace mdm {

class ClockPlayer final : public Player {
 public:
  // Only the source's rate is kept.
  ClockPlayer(const SampleSource& source, Clock& clock);

  Err play(uint64_t from, uint64_t to, std::string& detail) override;
  void pause() override;
  Err resume(std::string& detail) override;
  void stop() override;
  void seek(uint64_t frame) override;
  PlayState state() override;
  Err wait(std::string& detail) override;
  void setVolume(const Volume&) override {}

 private:
  uint64_t playedTo(uint64_t now) const;
  void settle();
  void halt();

  Clock& clock_;
  const uint32_t rate_;
  std::mutex mutex_;
  Mode mode_ = Mode::Stopped;
  uint64_t position_ = 0;  // when not playing
  uint64_t from_ = 0;      // when playing: where the clock started
  uint64_t to_ = 0;
  uint64_t startedAt_ = 0;
  uint64_t generation_ = 0;  // counts plays, so a wait ends when another starts
};

}  // namespace mdm
