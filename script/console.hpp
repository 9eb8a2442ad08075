// Standard output and standard error as the runner needs them: output is
// buffered (written out at every line end when it is a terminal), error text
// is written at once, after all pending output, so both keep program order
// on a shared console. An interruption by SIGINT, SIGTERM or SIGHUP, and a
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on any thread, first
// writes out every whole line still in the buffer.
#ifndef SCRIPT_CONSOLE_HPP
#define SCRIPT_CONSOLE_HPP

#include <sys/types.h>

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
  // Takes the buffer for drain(); never returns when a handler took it.
  void take();
  // Takes the buffer to write it out and end the process, or leaves that to
  // drain() when it holds the buffer.
  void onSignalWhileActive(int signal);
  // Writes out the whole lines not yet written, then ends the process by `signal`.
  [[noreturn]] void endBy(int signal);

  bool lineBuffered_;
  size_t used_ = 0;
  // Read by the signal handler: how much of the buffer is whole lines, and
  // how much of it is already written.
  std::atomic<size_t> whole_{0};
  std::atomic<size_t> written_{0};
  // Who writes the buffer out: nobody, drain() on the main thread, or a
  // signal handler that then ends the process. Taken by compare-and-swap, so
  // no byte is written twice. While drain() holds it a signal only cuts its
  // write short and leaves the ending to drain(), which knows what the write took.
  enum Writer : int { idle, draining, ending };
  std::atomic<int> writer_{idle};
  const pid_t mainThread_;
  volatile std::sig_atomic_t pending_ = 0;
  volatile std::sig_atomic_t ending_ = 0;
  char buffer_[bufferSize];
};

#endif
