// Samples kept in a file of their own rather than in memory, so that an
// hour's recording costs no memory: a temporary file in a work folder, with
// no name from the start, so nothing is left behind however the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mdm {

class SampleStore {
 public:
  // An empty store in `folder`; null, with the system's reason, when no file
  // can be made there.
  static std::unique_ptr<SampleStore> create(const std::string& folder, std::string& reason);
  ~SampleStore();
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  uint64_t size() const { return size_; }
  const std::string& folder() const { return folder_; }
  // Samples from `at`; those past the end read as silence.
  bool read(uint64_t at, std::span<int16_t> out, std::string& reason) const;
  // `samples` at `at` (at most the size): pushing what follows back when
  // inserting, over it when not. False, with the reason (a full disk), when
  // the file takes less; the store then holds what it held.
  bool put(uint64_t at, std::span<const int16_t> samples, bool insert, std::string& reason);
  // Removes the samples [from, to).
  bool erase(uint64_t from, uint64_t to, std::string& reason);

 private:
  SampleStore(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  // Copies `count` samples from `from` to `to`, in the order that is safe for
  // overlapping ranges.
  bool move(uint64_t from, uint64_t to, uint64_t count, std::string& reason);
  bool write(uint64_t at, std::span<const int16_t> samples, std::string& reason);
  void shrinkTo(uint64_t samples);

  const int fd_;
  const std::string folder_;
  uint64_t size_ = 0;  // samples
};

}  // namespace mdm
