// Standard output and standard error as the runner needs them: output is
// buffered (written out at every line end when it is a terminal), error text
// is written at once, after all pending output, so both keep program order
// on a shared console.
#ifndef SCRIPT_CONSOLE_HPP
#define SCRIPT_CONSOLE_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

class Console {
 public:
  Console();
  ~Console() { flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void out(std::string_view text);
  // `value` right-justified in `width` characters, blank-filled.
  void outNumber(uint64_t value, size_t width);
  // Ends an output line; a terminal sees it at once.
  void endLine();
  void error(std::string_view text);
  void flush();

 private:
  static constexpr size_t bufferSize = 64 * 1024;
  bool lineBuffered_;
  size_t used_ = 0;
  char buffer_[bufferSize];
};

#endif
