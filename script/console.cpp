#include "console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// The one console of the process, for the signal handler.
Console* active = nullptr;

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Faults of the process's own code, a library's or a damaged driver's, end
// the run the same way, then with the signal's default action (a core dump).
// SA_RESETHAND: a fault while the output is being written out is final.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Sets `handler` for `signals`, but not for one the caller chose to ignore.
template <size_t N>
void handle(const int (&signals)[N], void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int signal : signals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      ::sigaction(signal, &action, nullptr);
  }
}

// After a write that failed with `error`: whether to write again. A stream
// the caller left non-blocking takes the rest once it has room; dropping it
// there would lose output a slow reader was still to read. Safe in a signal
// handler.
bool writeAgain(int fd, int error) {
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  struct pollfd room = {fd, POLLOUT, 0};
  return ::poll(&room, 1, -1) >= 0 || errno == EINTR;
}

// Write errors are not reported: the run's result does not depend on them.
// Safe in a signal handler.
void writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, bytes, size);
    if (done < 0) {
      if (errno == EINTR || writeAgain(fd, errno)) continue;
      return;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
}

// A pipe that holds a whole buffer takes each write at once, so the reader
// and this process do not take turns 64 KiB at a time. A pipe the caller
// made larger stays as it is. Best effort: on anything but a pipe, or past
// the system's limit, it fails harmlessly.
void growPipe(int fd, int size) {
  int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < size) ::fcntl(fd, F_SETPIPE_SZ, size);
}

}  // namespace

Console::Console() : lineBuffered_(::isatty(1) == 1), mainThread_(threadId()) {
  growPipe(1, static_cast<int>(bufferSize));
  active = this;
  // No SA_RESTART: a signal during a write cuts it short, so drain() ends the
  // run at once. SA_NODEFER: a second signal while the output is being
  // written out ends the process without waiting for a slow reader.
  handle(endingSignals, onSignal, SA_NODEFER);
  handle(faultSignals, onSignal, SA_NODEFER | SA_RESETHAND);
}

Console::~Console() {
  flush();
  active = nullptr;
}

void Console::onSignal(int signal) {
  Console* console = active;
  if (console == nullptr || console->ending_) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  console->onSignalWhileActive(signal);
}

void Console::onSignalWhileActive(int signal) {
  int expected = idle;
  if (writer_.compare_exchange_strong(expected, ending)) endBy(signal);
  pending_ = signal;
  // On the main thread the signal cut drain()'s write short: drain() ends the
  // run when the write returns.
  if (threadId() == mainThread_) return;
  // On another thread (a fault there, or a signal the system gave it) this
  // one waits: drain() ends the run once its write returns, or, should it
  // have just let go of the buffer, this thread takes it.
  for (;;) {
    expected = idle;
    if (writer_.compare_exchange_strong(expected, ending)) endBy(signal);
    struct timespec pause {};
    pause.tv_nsec = 1000000;
    ::nanosleep(&pause, nullptr);
  }
}

void Console::endBy(int signal) {
  ending_ = 1;
  size_t whole = whole_.load(std::memory_order_acquire);
  size_t written = written_.load(std::memory_order_relaxed);
  if (whole > written) writeAll(1, buffer_ + written, whole - written);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  // From a handler the signal is delivered once the handler returns; it is
  // not blocked there (SA_NODEFER), so this is not reached.
  ::_exit(128 + signal);
}

void Console::drain(size_t upTo) {
  take();
  for (size_t at = written_.load(std::memory_order_relaxed); at < upTo;) {
    ssize_t done = ::write(1, buffer_ + at, upTo - at);
    if (done > 0) {
      at += static_cast<size_t>(done);
      written_.store(at, std::memory_order_relaxed);
    } else if (done == 0 || (errno != EINTR && !writeAgain(1, errno))) {
      break;
    }
    if (pending_) endBy(pending_);
  }
  std::memmove(buffer_, buffer_ + upTo, used_ - upTo);
  used_ -= upTo;
  size_t whole = whole_.load(std::memory_order_relaxed);
  whole_.store(whole > upTo ? whole - upTo : 0, std::memory_order_relaxed);
  written_.store(0, std::memory_order_relaxed);
  writer_.store(idle);
  // A signal that came after the last look, before the buffer was let go.
  if (pending_) {
    take();
    endBy(pending_);
  }
}

void Console::take() {
  int expected = idle;
  if (writer_.compare_exchange_strong(expected, draining)) return;
  // A handler on another thread writes the buffer out and ends the process.
  for (;;) ::pause();
}

void Console::makeRoom() {
  size_t whole = whole_.load(std::memory_order_relaxed);
  drain(whole > 0 ? whole : used_);
}

void Console::out(std::string_view text) {
  if (text.size() > bufferSize - used_) {
    outPastTheEnd(text);
    return;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void Console::outPastTheEnd(std::string_view text) {
  makeRoom();
  while (text.size() > bufferSize - used_) {
    size_t part = bufferSize - used_;
    std::memcpy(buffer_ + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
    flush();
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void Console::endLine() {
  if (used_ == bufferSize) makeRoom();
  buffer_[used_++] = '\n';
  lineDone();
}

void Console::error(std::string_view text) {
  flush();
  writeAll(2, text.data(), text.size());
}

void Console::flush() { drain(used_); }
