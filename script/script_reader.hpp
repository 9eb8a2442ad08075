// Reads a script file line by line in the platform's text mode: a carriage
// return right before a line feed is dropped, and a 0x1A that is the very last
// byte of the file ends it. Reads in large blocks; a line is handed out in
// place whenever it lies whole in the block.
#ifndef SCRIPT_SCRIPT_READER_HPP
#define SCRIPT_SCRIPT_READER_HPP

#include <cstddef>

class ScriptReader {
 public:
  static constexpr int endOfFile = -1;

  struct Line {
    size_t length = 0;     // characters of the line, however many were kept
    bool tooLong = false;  // more characters than the caller's buffer could hold
    bool endedByLineFeed = false;
  };

  explicit ScriptReader(int fd) : fd_(fd) {}
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // The next character without taking it, or endOfFile (also after a read error).
  int peek();
  // Takes one line and its line feed; keeps at most `capacity` - 1 characters
  // of it in `text`, followed by a NUL. False when the file could not be read.
  bool readLine(char* text, size_t capacity, Line* line);
  bool failed() const { return failed_; }

 private:
  // Makes at least `count` bytes available unless the file ends first; false
  // when fewer are there.
  bool have(size_t count) { return end_ - begin_ >= count || refill(count); }
  bool refill(size_t count);
  bool atFinalCtrlZ();

  static constexpr size_t blockSize = 64 * 1024;
  int fd_;
  bool ended_ = false;
  bool failed_ = false;
  size_t begin_ = 0;
  size_t end_ = 0;
  char block_[blockSize];
};

#endif
