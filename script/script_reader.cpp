/*
 * Cuts a file descriptor's bytes into lines through one block buffer: readLine() consumes bytes by
 * moving begin_ on, and have() calls refill() when too few are left before end_. A line may span
 * several blocks, so its text and lengths build up piece by piece. After the end of the file or a
 * read error, ended_ stops further reads.
 */
#include "script_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char lineFeed = '\n';
constexpr char carriageReturn = '\r';
constexpr char ctrlZ = 0x1A;

}  // namespace

ScriptReader::~ScriptReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Callers ask for 1 or 2 bytes, so at most one is left to move to the front and the read has room;
// a zero-size read would pass for the end of the file.
bool ScriptReader::refill(size_t count) {
  nulKnown_ = false;
  while (end_ - begin_ < count && !ended_) {
    if (begin_ > 0) {
      std::memmove(block_, block_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (beforeWait_ != nullptr) beforeWait_(context_);
    ssize_t got = ::read(fd_, block_ + end_, blockSize - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
    } else if (got == 0) {
      ended_ = true;
    } else if (errno != EINTR) {
      ended_ = true;
      failed_ = true;
    }
  }
  return end_ - begin_ >= count;
}

size_t ScriptReader::nulFrom(size_t from) {
  if (!nulKnown_ || nul_ < from) {
    const void* nul = std::memchr(block_ + from, '\0', end_ - from);
    nul_ = nul != nullptr ? static_cast<const char*>(nul) - block_ : end_;
    nulKnown_ = true;
  }
  return nul_;
}

bool ScriptReader::atFinalCtrlZ() { return block_[begin_] == ctrlZ && !have(2); }

bool ScriptReader::readLine(char* text, size_t capacity, Line* line) {
  const size_t keep = capacity - 1;
  size_t kept = 0;
  *line = Line{};
  if (!have(1) || atFinalCtrlZ()) return false;
  line->first = static_cast<unsigned char>(block_[begin_]);
  bool nulKept = false;
  // Bytes past `keep` are counted and consumed but not copied: with a capacity of 128, a
  // 130-character line keeps 127 and is too long.
  auto take = [&](size_t n) {
    size_t copied = std::min(n, keep - kept);
    if (!nulKept && copied > 0) {
      if (size_t nul = nulFrom(begin_); nul < begin_ + copied) {
        nulKept = true;
        line->textLength = kept + (nul - begin_);
      }
    }
    std::memcpy(text + kept, block_ + begin_, copied);
    kept += copied;
    line->length += n;
    begin_ += n;
  };
  while (have(1)) {
    const char* start = block_ + begin_;
    size_t n = end_ - begin_;
    if (const void* feed = std::memchr(start, lineFeed, n)) {
      n = static_cast<const char*>(feed) - start;
      take(n > 0 && start[n - 1] == carriageReturn ? n - 1 : n);
      begin_ = static_cast<const char*>(feed) - block_ + 1;
      line->endedByLineFeed = true;
      break;
    }
    // A return or 0x1A at the end of the block means something only once the
    // byte after it is known, so it waits for the next block.
    char lastByte = start[n - 1];
    if (lastByte != carriageReturn && lastByte != ctrlZ) {
      take(n);
      continue;
    }
    // With "ab" and a return at the block's end, "ab" is taken and the return waits; if a line
    // feed comes next, the search above finds the pair and drops the return. At the end of the
    // file a return stays as text, while a 0x1A is skipped.
    take(n - 1);
    if (!have(2)) {
      if (lastByte == ctrlZ)
        ++begin_;
      else
        take(1);
      break;
    }
  }
  // A line broken off by a read error is not handed out, and `text` is then left without its NUL.
  if (failed_) return false;
  text[kept] = '\0';
  if (!nulKept) line->textLength = kept;
  line->tooLong = line->length > keep;
  return true;
}
