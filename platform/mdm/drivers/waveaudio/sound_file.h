// A sound file decoded (see audio/sound_open.h) as a SampleSource, and the
// facts about it that waveaudio's status reports.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "audio/sound_open.h"
#include "language/errors.h"

namespace mdm {

struct SoundFileInfo {
  uint32_t bitsPerSample = 16;
  bool floating = false;  // samples stored as floating point
};

class SoundFile final : public SampleSource {
 public:
  struct Opened {
    std::unique_ptr<SoundFile> file;
    Err error = Err::Ok;
    std::string detail;
  };
  // CannotOpenFile for a file that is missing or unreadable, UnsupportedFile
  // for one that no decoder reads as audio; with a text naming it.
  static Opened open(const std::string& path);
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  PcmFormat format() const override { return format_; }
  std::string name() const override { return path_; }
  uint64_t frames() const override;
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                std::string& detail) override;
  bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                std::string& detail) override;
  bool readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                 std::string& detail) override;
  const SoundFileInfo& info() const { return info_; }

 private:
  SoundFile(std::unique_ptr<SoundReader> file, std::string path, PcmFormat format,
            SoundFileInfo info);
  uint64_t framesLocked() const;
  // readSome() for any sample type, each read by `decode`.
  template <class Sample, class Decode>
  bool readAs(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail,
              Decode decode);

  mutable std::mutex mutex_;  // the decoder keeps a read position
  std::unique_ptr<SoundReader> file_;
  std::string path_;
  PcmFormat format_;
  mutable std::optional<uint64_t> frames_;  // known when first asked for
  SoundFileInfo info_;
  uint64_t next_ = 0;  // where the file's read position stands
};

}  // namespace mdm
