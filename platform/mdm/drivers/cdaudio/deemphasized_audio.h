// A disc's audio with its pre-emphasised tracks de-emphasised, as a CD player
// plays them; every other frame passes untouched.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "audio/deemphasis.h"
#include "audio/sample_source.h"
#include "language/toc.h"

namespace mdm {

class DeemphasizedAudio final : public SampleSource {
 public:
  explicit DeemphasizedAudio(std::shared_ptr<SampleSource> audio)
      : held_(std::move(audio)),
        audio_(*held_),
        filter_(audio_.format().channels, audio_.format().rate),
        samplesPerFrame_(audio_.format().rate / 75) {}

  // The frames of the audio tracks of `toc` flagged for pre-emphasis (a
  // first track's from the disc's first frame on) are filtered from now on;
  // none when `on` is false.
  void follow(const Toc& toc, bool on);

  PcmFormat format() const override { return audio_.format(); }
  uint64_t frames() const override { return audio_.frames(); }
  std::string name() const override { return audio_.name(); }
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                std::string& detail) override;
  bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                std::string& detail) override;
  bool readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                 std::string& detail) override;

 private:
  // readSome() of any sample type, reading the audio through `read`.
  template <typename Sample, typename Read>
  bool readAs(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail,
              Read read);
  struct Range {
    uint64_t begin = 0;  // frames
    uint64_t end = 0;
  };

  const std::shared_ptr<SampleSource> held_;
  SampleSource& audio_;  // *held_
  std::mutex mutex_;     // the fields below: the player's thread reads
  std::vector<Range> ranges_;
  Deemphasis filter_;
  const uint64_t samplesPerFrame_;  // in a CD frame of 1/75 s
  uint64_t next_ = UINT64_MAX;      // the frame the filter's state follows on to
};

}  // namespace mdm
