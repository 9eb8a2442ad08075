// Samples kept in a file of their own rather than in memory, so that an
// hour's recording costs no memory: a temporary file in a work folder, with
// no name from the start, so nothing is left behind however the process ends.
//
// Edits are kept as a list of pieces of that file, in the order they sound
// (a piece table): new samples go at the file's end and a piece is put in
// the list where they belong, so an insert near the start of a long
// recording costs what it inserts, not a move of everything after it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
  // Removes the samples [from, to); the disk space they took is given back.
  bool erase(uint64_t from, uint64_t to, std::string& reason);

 private:
  // `count` samples at sample `at` of the file.
  struct Piece {
    uint64_t at;
    uint64_t count;
  };

  SampleStore(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  // Makes a piece start at sample `at` of the store (at most its size), and
  // gives its index: the number of pieces where `at` is the size.
  size_t split(uint64_t at);
  // Writes `samples` after what the file holds, where `at` then says. A
  // full disk leaves the file as it was.
  bool append(std::span<const int16_t> samples, uint64_t& at, std::string& reason);
  // Puts the file's samples [at, at + count) at `index` in the list,
  // joining the piece before it where they follow on in the file.
  void place(size_t index, uint64_t at, uint64_t count);
  bool writeFile(uint64_t at, std::span<const int16_t> samples, std::string& reason);
  bool readFile(uint64_t at, std::span<int16_t> out, std::string& reason) const;

  const int fd_;
  const std::string folder_;
  std::vector<Piece> pieces_;
  uint64_t size_ = 0;     // samples, the pieces' sum
  uint64_t fileEnd_ = 0;  // samples the file holds, some of them no piece's
};

}  // namespace mdm
