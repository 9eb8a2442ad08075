// A disc image's audio as the player reads it: the layout's stretches one
// after another, each read from its file or made of silence.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "disc/audio_file.h"
#include "disc/disc.h"

namespace mdm {

class DiscAudio final : public SampleSource {
 public:
  DiscAudio(std::vector<Segment> layout, DiscFormat format = {});

  PcmFormat format() const override { return {format_.rate, 2, format_.sample}; }
  uint64_t frames() const override { return total_; }
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                std::string& detail) override;
  // A disc of deeper sound: its decoded files at their own depth.
  bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                std::string& detail) override;
  bool readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                 std::string& detail) override;

 private:
  // readSome() for any sample type: raw stretches are 16-bit, so only in a
  // 16-bit disc.
  template <typename Sample>
  bool readAs(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail);
  bool readRaw(const Segment& s, uint64_t from, std::span<int16_t> out, std::string& detail);
  template <typename Sample>
  bool readDecoded(const Segment& s, uint64_t from, std::span<Sample> out, std::string& detail);
  // Opens a decoded file again, if it still is what the disc was made of.
  bool openDecoded(const std::string& path, std::string& detail);

  std::vector<Segment> layout_;
  DiscFormat format_;
  std::vector<uint64_t> starts_;  // first frame of each segment
  // The frames the disc reads of each decoded file: a file may have been
  // replaced or cut since the image was opened, and is checked whenever it is
  // opened again.
  std::map<std::string, uint64_t> decodedNeeds_;
  uint64_t total_ = 0;
  // The file read last stays open: playback reads one file in many blocks.
  std::string rawPath_;
  UniqueFd raw_;
  std::string soundPath_;
  std::unique_ptr<SoundReader> sound_;
  uint64_t soundAt_ = 0;  // the decoder's next frame
};

}  // namespace mdm
