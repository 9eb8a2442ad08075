// Sound held in memory: what a waveaudio device records, edits and saves.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "errors.h"

namespace mdm {

class Recording final : public SampleSource {
 public:
  explicit Recording(PcmFormat format) : format_(format) {}
  // A copy of all of `source`; false, with a text, when it cannot be read.
  bool copyFrom(SampleSource& source, std::string& detail);

  PcmFormat format() const override { return format_; }
  uint64_t frames() const override;
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;

  // Puts `samples` at frame `at` (at most the length): pushing what follows
  // back when inserting, over it when not.
  void put(uint64_t at, std::span<const int16_t> samples, bool insert);
  // Removes the frames [from, to).
  void erase(uint64_t from, uint64_t to);
  // Writes a 16-bit WAV file; false, with a text naming it, when it cannot.
  // The file is written beside its place and renamed (see FileReplacement),
  // so a failed save never leaves a broken file where a good one was; a
  // target that is not a regular file is refused.
  bool saveWav(const std::string& path, std::string& detail) const;

 private:
  const PcmFormat format_;
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
};

}  // namespace mdm
