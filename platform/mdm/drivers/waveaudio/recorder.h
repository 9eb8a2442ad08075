// Records from an ALSA capture PCM into a Recording on a thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/alsa_pcm.h"
#include "recording.h"
#include "waitable.h"

namespace mdm {

class Recorder final : public Waitable {
 public:
  // Kept, as the recorder may be waited on past its device's end.
  Recorder(std::string input, std::shared_ptr<Recording> recording);
  ~Recorder() override;

  // Records from frame `at` on, `frames` frames or, with none, until stopped.
  // CannotOpenInput, with a text, when the PCM cannot be opened.
  Err start(uint64_t at, std::optional<uint64_t> frames, bool insert, std::string& detail);
  void stop();
  bool recording();
  // Where the next frame goes.
  uint64_t position();
  // The loudest sample of the last block read, in percent of full scale: a
  // level meter's reading. 0 before the first block.
  uint32_t level() const { return level_; }
  // Returns when recording ends; with what ended it badly, if anything did.
  Err wait(std::string& detail) override;

 private:
  void run(AlsaPcm& pcm, std::optional<uint64_t> frames, bool insert);

  const std::string input_;
  const std::shared_ptr<Recording> recording_;
  std::mutex control_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::thread thread_;
  std::atomic<bool> halting_{false};
  std::atomic<uint32_t> level_{0};
  std::unique_ptr<AlsaPcm> pcm_;
  bool running_ = false;
  uint64_t at_ = 0;
  Err error_ = Err::Ok;
  std::string errorDetail_;
};

}  // namespace mdm
