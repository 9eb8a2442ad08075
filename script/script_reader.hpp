// Reads a script file line by line in the platform's text mode: a carriage
// return right before a line feed is dropped, and a 0x1A that is the very last
// byte of the file ends it. Reads in large blocks; a line is handed out in
// place whenever it lies whole in the block.
#ifndef SCRIPT_SCRIPT_READER_HPP
#define SCRIPT_SCRIPT_READER_HPP

#include <cstddef>

class ScriptReader {
 public:
  struct Line {
    int first = 0;          // the first character, as read before the line
    size_t length = 0;      // characters of the line, however many were kept
    size_t textLength = 0;  // of the kept text, up to its first NUL: what `text` holds as a string
    bool tooLong = false;   // more characters than the caller's buffer could hold
    bool endedByLineFeed = false;
  };

  // Called before every read that may wait for input.
  using BeforeWait = void (*)(void* context);

  explicit ScriptReader(int fd, BeforeWait beforeWait = nullptr, void* context = nullptr)
      : fd_(fd), beforeWait_(beforeWait), context_(context) {}
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Takes the next line and its line feed; keeps at most `capacity` - 1
  // characters of it in `text`, followed by a NUL. False at the end of the
  // file, and when it could not be read (then failed() tells).
  bool readLine(char* text, size_t capacity, Line* line);
  bool failed() const { return failed_; }

 private:
  // Makes at least `count` bytes available unless the file ends first; false
  // when fewer are there.
  bool have(size_t count) { return end_ - begin_ >= count || refill(count); }
  bool refill(size_t count);
  bool atFinalCtrlZ();
  // Where the first NUL at or after `from` lies in the block, or end_: found
  // once per block rather than once per line, as scripts hold hardly any.
  size_t nulFrom(size_t from);

  static constexpr size_t blockSize = 64 * 1024;
  int fd_;
  BeforeWait beforeWait_;
  void* context_;
  bool ended_ = false;
  bool failed_ = false;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t nul_ = 0;
  bool nulKnown_ = false;  // nul_ holds for the block as it is
  char block_[blockSize];
};

#endif
