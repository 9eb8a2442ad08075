/*
 * Keeps samples in an unnamed temporary file, with pieces_ listing in playing order which runs of
 * the file make up the sound. Inserting and erasing change that list and move no stored samples:
 * new data is appended to the file, then split() and place() fit its run into the list. Reading
 * walks the list and gathers the runs. Positions count samples, not bytes; size_ is the sound's
 * length, while fileEnd_ is where the next append goes and can be larger after an erase.
 */
#include "sample_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/descriptor.h"

namespace mdm {
namespace {

constexpr uint64_t kSampleBytes = sizeof(int16_t);

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

std::unique_ptr<SampleStore> SampleStore::create(const std::string& folder, std::string& reason) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a name, removed at once.
    std::string name = folder + "/.recording-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  fd = aboveStandardStreams(fd);
  if (fd < 0) {
    reason = systemReason(errno);
    return nullptr;
  }
  return std::unique_ptr<SampleStore>(new SampleStore(fd, folder));
}

SampleStore::~SampleStore() { ::close(fd_); }

bool SampleStore::readFile(uint64_t at, std::span<int16_t> out, std::string& reason) const {
  auto* bytes = reinterpret_cast<char*>(out.data());
  const size_t size = out.size() * kSampleBytes;
  // pread may return less than asked, so the loop goes on from `got`; a return of 0 means the file
  // ended and must stop it, or it would never finish.
  for (size_t got = 0; got < size;) {
    const ssize_t n =
        ::pread(fd_, bytes + got, size - got, static_cast<off_t>(at * kSampleBytes + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? systemReason(errno) : "the recording's file ends early";
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

bool SampleStore::writeFile(uint64_t at, std::span<const int16_t> samples, std::string& reason) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  const size_t size = samples.size() * kSampleBytes;
  for (size_t done = 0; done < size;) {
    const ssize_t n =
        ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(at * kSampleBytes + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      reason = systemReason(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Walks the pieces, reading from each the part that falls in the range. With pieces at file
// positions 0 (100 samples) and 500 (50 samples), reading 20 from 90 takes file samples 90 to 99,
// then 500 to 509. Whatever lies past the end is filled with silence and still counts as success.
bool SampleStore::read(uint64_t at, std::span<int16_t> out, std::string& reason) const {
  uint64_t start = 0;  // of the piece in the store
  size_t done = 0;
  for (const Piece& piece : pieces_) {
    if (done == out.size()) break;
    const uint64_t end = start + piece.count;
    if (at + done < end) {
      const uint64_t into = at + done - start;
      const auto n = static_cast<size_t>(std::min<uint64_t>(piece.count - into, out.size() - done));
      if (!readFile(piece.at + into, out.subspan(done, n), reason)) return false;
      done += n;
    }
    start = end;
  }
  std::fill(out.begin() + static_cast<ptrdiff_t>(done), out.end(), int16_t{0});
  return true;
}

// Makes a piece begin at `at` and returns its index, or the number of pieces when `at` is the end.
// Splitting a lone piece {200, 100} at 30 gives {200, 30} and {230, 70}, and returns 1.
size_t SampleStore::split(uint64_t at) {
  uint64_t start = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    if (at == start) return i;
    // A copy, because the original is shortened before its old count is used for the tail.
    const Piece piece = pieces_[i];
    if (at < start + piece.count) {
      const uint64_t head = at - start;
      pieces_[i].count = head;
      pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(i) + 1,
                     Piece{piece.at + head, piece.count - head});
      return i + 1;
    }
    start += piece.count;
  }
  return pieces_.size();
}

bool SampleStore::append(std::span<const int16_t> samples, uint64_t& at, std::string& reason) {
  if (!writeFile(fileEnd_, samples, reason)) {
    // Only ever gives back what the failed write took; failing, it keeps it.
    if (::ftruncate(fd_, static_cast<off_t>(fileEnd_ * kSampleBytes)) != 0) return false;
    return false;
  }
  at = fileEnd_;
  fileEnd_ += samples.size();
  return true;
}

void SampleStore::place(size_t index, uint64_t at, uint64_t count) {
  // A run that directly follows the previous piece in the file extends it, so steady recording at
  // the end keeps one piece instead of adding one per block.
  if (index > 0 && pieces_[index - 1].at + pieces_[index - 1].count == at) {
    pieces_[index - 1].count += count;
  } else {
    pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(index), Piece{at, count});
  }
  size_ += count;
}

bool SampleStore::put(uint64_t at, std::span<const int16_t> samples, bool insert,
                      std::string& reason) {
  // A position past the end becomes the end, so no gap can arise.
  at = std::min(at, size_);
  // What goes over samples the store holds, and what goes after them or in
  // between: the new file space comes first, so a full disk changes nothing.
  const uint64_t over = insert ? 0 : std::min<uint64_t>(samples.size(), size_ - at);
  // With 100 samples held, putting 25 at 90 overwrites 10 and appends 15; inserting them appends
  // all 25.
  const std::span<const int16_t> added = samples.subspan(static_cast<size_t>(over));
  uint64_t addedAt = 0;
  if (!added.empty() && !append(added, addedAt, reason)) return false;
  // Overwritten in place: no piece shares a sample of the file with another.
  uint64_t start = 0;
  uint64_t done = 0;
  for (const Piece& piece : pieces_) {
    if (done == over) break;
    const uint64_t end = start + piece.count;
    if (at + done < end) {
      const uint64_t into = at + done - start;
      const uint64_t n = std::min(piece.count - into, over - done);
      if (!writeFile(piece.at + into, samples.subspan(done, n), reason)) return false;
      done += n;
    }
    start = end;
  }
  // When inserting, at + over is `at` itself. When overwriting, samples are left to add only if
  // the end was reached, so it is the end.
  if (!added.empty()) place(split(at + over), addedAt, added.size());
  return true;
}

bool SampleStore::erase(uint64_t from, uint64_t to, std::string& /*reason*/) {
  to = std::min(to, size_);
  if (from >= to) return true;
  // `from` is split first: the later cut lies beyond it, so `first` stays valid, whereas the
  // reverse order could shift `last`. Erasing [30, 60) from {0, 100} gives {0, 30}, {30, 30}, {60,
  // 40}, and the middle one goes.
  const size_t first = split(from);
  const size_t last = split(to);
  for (size_t i = first; i < last; ++i) {
    // The file keeps its length, and gives the disk back what no piece uses.
    const Piece& piece = pieces_[i];
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                static_cast<off_t>(piece.at * kSampleBytes),
                static_cast<off_t>(piece.count * kSampleBytes));
  }
  pieces_.erase(pieces_.begin() + static_cast<ptrdiff_t>(first),
                pieces_.begin() + static_cast<ptrdiff_t>(last));
  size_ -= to - from;
  // Pieces need not be in file order after an insert, so all are checked for the highest file
  // position still in use.
  uint64_t used = 0;
  for (const Piece& piece : pieces_) used = std::max(used, piece.at + piece.count);
  // What was cut from the file's end is cut from the file; failing, the file
  // keeps it, unused.
  if (used < fileEnd_ && ::ftruncate(fd_, static_cast<off_t>(used * kSampleBytes)) == 0)
    fileEnd_ = used;
  return true;
}

}  // namespace mdm
