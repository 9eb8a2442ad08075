// A drive's audio as the player reads it: sectors read digitally on a thread
// of their own, ahead of the player by up to kReadAheadSeconds, so that a
// drive spinning up or retrying a hard sector does not starve the output.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/sample_source.h"
#include "sector_reader.h"

namespace mdm {

// A drive spins up in 2-5 s, and paranoia's retries on a damaged sector take
// seconds more: ten seconds of sound (1.7 MB) covers both while playing on.
inline constexpr uint32_t kReadAheadSeconds = 10;

class DriveAudio final : public SampleSource {
 public:
  // `driveLock` is held around every sector read: the drive's other users
  // take it too.
  explicit DriveAudio(std::mutex& driveLock);
  ~DriveAudio() override;
  DriveAudio(const DriveAudio&) = delete;
  DriveAudio& operator=(const DriveAudio&) = delete;

  // Sectors [first, end) by LSN.
  struct Span {
    int32_t first = 0;
    int32_t end = 0;
  };

  // Reads with `reader` from now on, the disc's audio ending at `leadOut`
  // (an LSN); the sectors of `data` tracks are not read but silent. Until
  // then, and after detach(), the disc has no audio.
  void attach(std::unique_ptr<SectorReader> reader, int32_t leadOut, std::vector<Span> data);
  // The disc is going: the reader goes first.
  void detach();
  bool attached() const { return reader_ != nullptr; }

  PcmFormat format() const override { return {}; }
  uint64_t frames() const override;
  // Waits for sectors not yet read. A sector that cannot be read fails the
  // read once; asked for again, it is tried again.
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override;

 private:
  void run();
  // Points the reading thread at `lsn`, dropping what it had read.
  void restartAt(int32_t lsn);
  const int16_t* sector(int32_t lsn) const;

  std::mutex& driveLock_;
  std::unique_ptr<SectorReader> reader_;
  int32_t leadOut_ = 0;
  // Read as audio, a data track gives nothing (paranoia returns silence from
  // there on, the audio after it included): it is skipped.
  std::vector<Span> data_;
  std::thread thread_;

  // Sectors read between two looks at the ring: a third of a second.
  static constexpr size_t kBatchSectors = 25;

  bool dataSector(int32_t lsn) const;

  std::mutex mutex_;                // the fields below
  std::condition_variable wanted_;  // the reading thread has room, or a new place
  std::condition_variable filled_;  // the player has sectors, or a failure
  bool readerIdle_ = false;
  bool playerWaiting_ = false;
  bool quit_ = false;
  bool active_ = false;      // a position has been asked for
  uint64_t generation_ = 0;  // moves with every restart
  // A ring of sectors: [first_, first_ + count_) in order from head_.
  std::vector<int16_t> ring_;
  size_t capacity_ = 0;  // in sectors
  size_t head_ = 0;
  size_t count_ = 0;
  int32_t first_ = 0;
  bool failed_ = false;  // the sector after the ring could not be read
  std::string failure_;
};

}  // namespace mdm
