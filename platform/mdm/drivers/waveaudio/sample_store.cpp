#include "sample_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/descriptor.h"

namespace mdm {
namespace {

constexpr uint64_t kMoveBlock = 1 << 18;  // samples: 512 KiB a copy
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

bool SampleStore::read(uint64_t at, std::span<int16_t> out, std::string& reason) const {
  size_t done = 0;
  if (at < size_) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - at));
    auto* bytes = reinterpret_cast<char*>(out.data());
    size_t got = 0;
    while (got < wanted * kSampleBytes) {
      const ssize_t n = ::pread(fd_, bytes + got, wanted * kSampleBytes - got,
                                static_cast<off_t>(at * kSampleBytes + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        reason = n < 0 ? systemReason(errno) : "the recording's file ends early";
        return false;
      }
      got += static_cast<size_t>(n);
    }
    done = wanted;
  }
  std::fill(out.begin() + static_cast<ptrdiff_t>(done), out.end(), int16_t{0});
  return true;
}

bool SampleStore::write(uint64_t at, std::span<const int16_t> samples, std::string& reason) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  const size_t size = samples.size() * kSampleBytes;
  for (size_t done = 0; done < size;) {
    const ssize_t n =
        ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(at * kSampleBytes + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = systemReason(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SampleStore::move(uint64_t from, uint64_t to, uint64_t count, std::string& reason) {
  std::vector<int16_t> block(static_cast<size_t>(std::min(kMoveBlock, count)));
  // Back to front when moving towards the end, so nothing is overwritten unread.
  const bool backwards = to > from;
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = std::min<uint64_t>(block.size(), count - done);
    const uint64_t offset = backwards ? count - done - n : done;
    const std::span<int16_t> part(block.data(), static_cast<size_t>(n));
    if (!read(from + offset, part, reason) || !write(to + offset, part, reason)) return false;
    done += n;
  }
  return true;
}

void SampleStore::shrinkTo(uint64_t samples) {
  // Only ever gives back what a failed write took; failing, it keeps it.
  if (::ftruncate(fd_, static_cast<off_t>(samples * kSampleBytes)) != 0) return;
}

bool SampleStore::put(uint64_t at, std::span<const int16_t> samples, bool insert,
                      std::string& reason) {
  at = std::min(at, size_);
  const uint64_t count = samples.size();
  if (!insert || at == size_) {
    if (!write(at, samples, reason)) {
      shrinkTo(size_);
      return false;
    }
    size_ = std::max(size_, at + count);
    return true;
  }
  // Room first, at the end, so a full disk shows before anything moves.
  if (::fallocate(fd_, 0, static_cast<off_t>(size_ * kSampleBytes),
                  static_cast<off_t>(count * kSampleBytes)) != 0 &&
      errno != EOPNOTSUPP) {
    reason = systemReason(errno);
    shrinkTo(size_);
    return false;
  }
  if (!move(at, at + count, size_ - at, reason) || !write(at, samples, reason)) return false;
  size_ += count;
  return true;
}

bool SampleStore::erase(uint64_t from, uint64_t to, std::string& reason) {
  to = std::min(to, size_);
  if (from >= to) return true;
  if (!move(to, from, size_ - to, reason)) return false;
  size_ -= to - from;
  if (::ftruncate(fd_, static_cast<off_t>(size_ * kSampleBytes)) != 0) {
    reason = systemReason(errno);
    return false;
  }
  return true;
}

}  // namespace mdm
