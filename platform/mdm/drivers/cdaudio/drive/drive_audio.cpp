/*
 * Feeds the player from a ring of sectors that a reading thread fills ahead of it. read() drops
 * the sectors already played, waits until the one it needs is there and copies it out; run() tops
 * the ring up in batches whenever there is room before the lead-out. Both work on the ring under
 * mutex_, but the drive itself is read with only driveLock_ held. A jump bumps generation_, by
 * which the thread knows that a batch it was reading has become stale.
 */
#include "drive_audio.h"

#include <algorithm>
#include <array>

#include "language/toc.h"

namespace mdm {

DriveAudio::DriveAudio(std::mutex& driveLock) : driveLock_(driveLock) {}

DriveAudio::~DriveAudio() { detach(); }

void DriveAudio::attach(std::unique_ptr<SectorReader> reader, int32_t leadOut,
                        std::vector<Span> data) {
  detach();
  reader_ = std::move(reader);
  leadOut_ = leadOut;
  data_ = std::move(data);
  capacity_ = size_t{kReadAheadSeconds} * kFramesPerSecond;
  ring_.assign(capacity_ * kSectorSamples, 0);
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
    // first_ and head_ need no reset: while active_ is false the next read goes through
    // restartAt(), which sets both.
    active_ = false;
    count_ = 0;
    failed_ = false;
  }
  thread_ = std::thread(&DriveAudio::run, this);
}

void DriveAudio::detach() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wanted_.notify_all();
  filled_.notify_all();
  // The thread may be using reader_ and its batch until it ends, so nothing is freed before the
  // join.
  if (thread_.joinable()) thread_.join();
  reader_.reset();
  ring_.clear();
  ring_.shrink_to_fit();
  leadOut_ = 0;
}

uint64_t DriveAudio::frames() const { return uint64_t(std::max(leadOut_, 0)) * kSectorFrames; }

bool DriveAudio::dataSector(int32_t lsn) const {
  return std::any_of(data_.begin(), data_.end(),
                     [&](const Span& d) { return lsn >= d.first && lsn < d.end; });
}

void DriveAudio::run() {
  std::vector<int16_t> batch(kBatchSectors * kSectorSamples);
  std::unique_lock lock(mutex_);
  for (;;) {
    readerIdle_ = true;
    wanted_.wait(lock, [&] {
      return quit_ || (active_ && !failed_ && count_ < capacity_ &&
                       first_ + static_cast<int32_t>(count_) < leadOut_);
    });
    readerIdle_ = false;
    if (quit_) return;
    const int32_t start = first_ + static_cast<int32_t>(count_);
    // The batch is cut to the free room and to the lead-out: with 740 of 750 sectors filled, 10
    // are read, not 25.
    const auto n = static_cast<int32_t>(
        std::min({kBatchSectors, capacity_ - count_, static_cast<size_t>(leadOut_ - start)}));
    const uint64_t generation = generation_;
    lock.unlock();
    // A batch at a time: the ring's lock is taken once for it, not per sector.
    std::string why;
    int32_t done = 0;
    for (; done < n; ++done) {
      const std::span<int16_t, kSectorSamples> out(batch.data() + done * kSectorSamples,
                                                   kSectorSamples);
      if (dataSector(start + done)) {
        std::fill(out.begin(), out.end(), 0);
        continue;
      }
      // mutex_ is not held here, so the player can go on taking sectors from the ring while the
      // drive is slow.
      std::lock_guard drive(driveLock_);
      if (!reader_->read(start + done, out, why)) break;
    }
    lock.lock();
    // The player moved elsewhere meanwhile: these sectors are not wanted.
    if (generation != generation_) continue;
    for (int32_t i = 0; i < done; ++i) {
      std::copy_n(
          batch.begin() + i * static_cast<ptrdiff_t>(kSectorSamples), kSectorSamples,
          ring_.begin() + static_cast<ptrdiff_t>((head_ + count_) % capacity_ * kSectorSamples));
      ++count_;
    }
    // The sectors before the bad one are kept: if a batch from 1000 fails at 1007, seven are
    // stored, and failed_ holds the thread back until read() clears it.
    if (done < n) {
      failed_ = true;
      failure_ = std::move(why);
    }
    if (playerWaiting_) filled_.notify_all();
  }
}

void DriveAudio::restartAt(int32_t lsn) {
  ++generation_;
  active_ = true;
  first_ = lsn;
  head_ = 0;
  count_ = 0;
  failed_ = false;
  wanted_.notify_all();
}

const int16_t* DriveAudio::sector(int32_t lsn) const {
  // Valid only for a sector in the ring. With capacity 750, head_ 740 and first_ 1000, LSN 1015
  // lies in slot 755 % 750 = 5.
  const size_t slot = (head_ + static_cast<size_t>(lsn - first_)) % capacity_;
  return ring_.data() + slot * kSectorSamples;
}

bool DriveAudio::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  std::fill(out.begin(), out.end(), 0);
  // Past the lead-out the output stays silent and the read still succeeds.
  const uint64_t end = std::min(frames(), first + out.size() / 2);
  std::unique_lock lock(mutex_);
  for (uint64_t at = first; at < end;) {
    const auto lsn = static_cast<int32_t>(at / kSectorFrames);
    const uint64_t offset = at % kSectorFrames;
    // The sector next in line counts as sequential: with first_ 100 and count_ 5, LSN 105 is
    // waited for, while 106 restarts the ring.
    const int32_t next = first_ + static_cast<int32_t>(count_);
    // Sequential play finds its sector in the ring or next in line; anything
    // else (a seek, a new play) starts reading afresh from there.
    if (!active_ || lsn < first_ || lsn > next) restartAt(lsn);
    // What lies before the sector wanted has been played.
    while (first_ < lsn && count_ > 0) {
      head_ = (head_ + 1) % capacity_;
      ++first_;
      --count_;
    }
    if (readerIdle_) wanted_.notify_all();
    playerWaiting_ = true;
    // first_ equals lsn by now, so a ring that is not empty has the wanted sector at its head. A
    // failure counts only once the ring is empty, so good sectors ahead of a bad one are played
    // first.
    filled_.wait(lock, [&] { return quit_ || count_ > 0 || failed_; });
    playerWaiting_ = false;
    if (quit_) return false;
    if (count_ == 0) {
      // The sector the player needs next cannot be read: it ends the play,
      // and a later read tries it again.
      detail = failure_;
      // With active_ false the next read restarts the thread at its own sector, which is what
      // makes the retry.
      failed_ = false;
      active_ = false;
      return false;
    }
    const uint64_t n = std::min<uint64_t>(end - at, kSectorFrames - offset);
    const int16_t* from = sector(lsn) + offset * 2;
    std::copy(from, from + n * 2, out.begin() + static_cast<ptrdiff_t>((at - first) * 2));
    at += n;
  }
  return true;
}

}  // namespace mdm
