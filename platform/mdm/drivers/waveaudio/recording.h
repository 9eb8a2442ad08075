// Sound kept in a temporary file (see SampleStore), not in memory: what a
// waveaudio device records, edits and saves.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "audio/sample_source.h"
#include "files/file_system.h"
#include "language/errors.h"
#include "sample_store.h"

namespace mdm {

class Recording final : public SampleSource {
 public:
  // An empty recording of `bits` bits a sample (8, 16, 24 or 32) kept in a
  // file in `folder`; null, with a text, when no file can be made there.
  static std::unique_ptr<Recording> create(PcmFormat format, const std::string& folder,
                                           std::string& detail, uint32_t bits = 16);
  // A copy of all of `source`: FileReadFailed, with a text, when it cannot
  // be read, SystemFailure when it cannot be kept.
  Err copyFrom(SampleSource& source, std::string& detail);

  // 8 and 16 bits are played as S16, 24 and 32 as S24 and S32.
  PcmFormat format() const override { return format_; }
  uint32_t bits() const { return bits_; }
  uint64_t frames() const override;
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;
  bool readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                std::string& detail) override;

  // Puts `samples` at frame `at` (at most the length): pushing what follows
  // back when inserting, over it when not. False, with a text, when the
  // recording's file cannot take them (a full disk). 16-bit samples go only
  // into a 16-bit recording; those of bits() at their own scale into any.
  bool put(uint64_t at, std::span<const int16_t> samples, bool insert, std::string& detail);
  bool put(uint64_t at, std::span<const int32_t> samples, bool insert, std::string& detail);
  // Removes the frames [from, to).
  bool erase(uint64_t from, uint64_t to, std::string& detail);
  // Writes the file, in the format its name says at the recording's depth
  // (see save_format.h); false, with a text naming it, when it cannot.
  // The file is written in full before the target changes (see
  // FileReplacement): beside it and renamed, or in place where the target has
  // other hard links or its folder may not be written, so a failed save
  // never leaves a broken file where a good one was. A target that is not a
  // regular file, may not be written or is a standard stream is refused.
  bool saveWav(const std::string& path, std::string& detail,
               FileSystem& files = FileSystem::system()) const;

 private:
  Recording(PcmFormat format, uint32_t bits, std::unique_ptr<SampleStore> store)
      : format_(format), bits_(bits), units_(bits > 16 ? 2 : 1), store_(std::move(store)) {}
  static std::string keepFailure(const std::string& folder, std::string_view reason);
  // The samples of frames from `first` at their own scale, locked.
  bool readDeep(uint64_t first, std::span<int32_t> out, std::string& reason) const;

  const PcmFormat format_;
  const uint32_t bits_;
  // The store's 16-bit units a sample takes: a deeper sample is kept in two,
  // as its 32 bits lie in memory; an 8-bit one in one, in the top byte.
  const uint32_t units_;
  mutable std::mutex mutex_;
  const std::unique_ptr<SampleStore> store_;
};

}  // namespace mdm
