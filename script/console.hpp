// Standard output and standard error as the runner needs them: output is
// buffered (written out at every line end when it is a terminal), error text
// is written at once, after all pending output, so both keep program order
// on a shared console.
#ifndef SCRIPT_CONSOLE_HPP
#define SCRIPT_CONSOLE_HPP

#include <cstddef>
#include <string_view>

class Console {
 public:
  Console();
  ~Console() { flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void out(std::string_view text);
  // Room for at least `size` bytes of output, to be filled in place and then
  // handed to commit(); `size` must not exceed 4096.
  char* reserve(size_t size) {
    if (bufferSize - used_ < size) flush();
    return buffer_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<size_t>(end - buffer_); }
  // Ends an output line; a terminal sees it at once.
  void endLine();
  // A terminal sees what was written so far; elsewhere output waits.
  void lineDone() {
    if (lineBuffered_) flush();
  }
  void error(std::string_view text);
  void flush();

 private:
  static constexpr size_t bufferSize = 128 * 1024;
  bool lineBuffered_;
  size_t used_ = 0;
  char buffer_[bufferSize];
};

#endif
