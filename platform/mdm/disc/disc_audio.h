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
  explicit DiscAudio(std::vector<Segment> layout);

  PcmFormat format() const override { return {}; }
  uint64_t frames() const override { return total_; }
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                std::string& detail) override;

 private:
  bool readRaw(const Segment& s, uint64_t from, std::span<int16_t> out, std::string& detail);
  bool readDecoded(const Segment& s, uint64_t from, std::span<int16_t> out, std::string& detail);
  // Opens a decoded file again, if it still is what the disc was made of.
  bool openDecoded(const std::string& path, std::string& detail);

  std::vector<Segment> layout_;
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
