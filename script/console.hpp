// Standard output and standard error as the runner needs them: output is
// buffered (written out at every line end when it is a terminal), error text
// is written at once, after all pending output, so both keep program order
// on a shared console. An interruption by SIGINT, SIGTERM or SIGHUP first
// writes out every whole line still in the buffer.
#ifndef SCRIPT_CONSOLE_HPP
#define SCRIPT_CONSOLE_HPP

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string_view>

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void out(std::string_view text);
  // Room for at least `size` bytes of output, to be filled in place and then
  // handed to commit(); `size` must not exceed 4096.
  char* reserve(size_t size) {
    if (bufferSize - used_ < size) makeRoom();
    return buffer_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<size_t>(end - buffer_); }
  // Ends an output line; a terminal sees it at once.
  void endLine();
  // What was written so far ends a line: it survives an interruption, and a
  // terminal sees it at once; elsewhere output waits.
  void lineDone() {
    whole_.store(used_, std::memory_order_release);
    if (lineBuffered_) flush();
  }
  void error(std::string_view text);
  void flush();

 private:
  static constexpr size_t bufferSize = 128 * 1024;
  static void onSignal(int signal);
  // Writes out the whole lines, keeping a partial one at the front.
  void makeRoom();
  // out() of a text that does not fit behind what the buffer holds.
  void outPastTheEnd(std::string_view text);
  // Writes buffer_[written_, upTo) and drops the first `upTo` bytes.
  void drain(size_t upTo);
  // Writes out the whole lines not yet written, then ends the process by `signal`.
  [[noreturn]] void endBy(int signal);

  bool lineBuffered_;
  size_t used_ = 0;
  // Read by the signal handler: how much of the buffer is whole lines, and
  // how much of it is already written.
  std::atomic<size_t> whole_{0};
  std::atomic<size_t> written_{0};
  // A write of the buffer is under way: a signal then only cuts it short and
  // leaves the ending to drain(), which knows what the write took.
  volatile std::sig_atomic_t writing_ = 0;
  volatile std::sig_atomic_t pending_ = 0;
  volatile std::sig_atomic_t ending_ = 0;
  char buffer_[bufferSize];
};

#endif
