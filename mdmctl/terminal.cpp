#include "terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace mdmctl {
namespace {

// A signal handler can only reach the pipe through a global.
int signalWriteEnd = -1;
int signalReadEnd = -1;
constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction previous[sizeof kCaught / sizeof kCaught[0]];

extern "C" void onSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = ::write(signalWriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

RawKeys::RawKeys() { enter(); }

RawKeys::~RawKeys() { restore(); }

void RawKeys::enter() {
  if (!::isatty(STDIN_FILENO)) return;
  if (!saved_) {
    if (::tcgetattr(STDIN_FILENO, &saved_mode_) != 0) return;
    saved_ = true;
  }
  termios raw = saved_mode_;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW: keys typed ahead are kept, not flushed.
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void RawKeys::restore() {
  if (!active_) return;
  // A terminal that went away refuses; there is nothing left to restore.
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode_);
  active_ = false;
}

SignalPipe::SignalPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalReadEnd = ends[0];
  signalWriteEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    ::sigaction(kCaught[i], &action, &previous[i]);
  }
}

SignalPipe::~SignalPipe() {
  if (signalReadEnd < 0) return;
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    ::sigaction(kCaught[i], &previous[i], nullptr);
  }
  ::close(signalReadEnd);
  ::close(signalWriteEnd);
  signalReadEnd = signalWriteEnd = -1;
}

int SignalPipe::fd() const { return signalReadEnd; }

int SignalPipe::take() {
  unsigned char byte = 0;
  if (signalReadEnd < 0 || ::read(signalReadEnd, &byte, 1) != 1) return 0;
  return byte;
}

int SignalPipe::ending() const { return ending_; }

void SignalPipe::noteEnding(int signal) {
  if (ending_ == 0) ending_ = signal;
}

void SignalPipe::suspend() {
  struct sigaction ours {};
  ::sigaction(SIGTSTP, nullptr, &ours);
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  // Here again after SIGCONT.
  ::sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace mdmctl
