// The silent player of the output "none": nothing sounds, and position and
// mode move with the clock as they would while playing. A player that reads
// takes the source's frames as the clock passes them, and a source that
// fails ends the play there, with its error, as a sound card's would.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player.h"

namespace mdm {

class ClockPlayer final : public Player {
 public:
  // The player keeps the source (see makePlayer); only one that reads
  // touches it.
  ClockPlayer(std::shared_ptr<SampleSource> source, Clock& clock, bool reads = false);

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
  // Reads the frames up to `frame` not yet read; false when the source failed.
  bool readTo(uint64_t frame);

  const std::shared_ptr<SampleSource> source_;
  const bool reads_;
  Clock& clock_;
  const uint32_t rate_;
  std::mutex mutex_;
  Mode mode_ = Mode::Stopped;
  uint64_t position_ = 0;  // when not playing
  uint64_t from_ = 0;      // when playing: where the clock started
  uint64_t to_ = 0;
  uint64_t startedAt_ = 0;
  uint64_t generation_ = 0;  // counts plays, so a wait ends when another starts
  uint64_t readTo_ = 0;      // when reading: the first frame not read yet
  Err error_ = Err::Ok;      // what ended the last play badly
  std::string errorDetail_;
  std::vector<int16_t> block_;
};

}  // namespace mdm
