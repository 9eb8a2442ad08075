#include "terminal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace mdmctl {
namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};

sigset_t caughtSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCaught) sigaddset(&set, signal);
  return set;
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

CaughtSignals::CaughtSignals() {
  // Blocked before libmdm starts a thread, so every thread inherits the
  // mask and the signals reach only this descriptor: none lands in a thread
  // that is waiting inside the library.
  const sigset_t set = caughtSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

CaughtSignals::~CaughtSignals() {
  if (fd_ >= 0) ::close(fd_);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int CaughtSignals::fd() const { return fd_; }

int CaughtSignals::take() {
  signalfd_siginfo info{};
  if (fd_ < 0 || ::read(fd_, &info, sizeof info) != sizeof info) return 0;
  return static_cast<int>(info.ssi_signo);
}

int CaughtSignals::ending() const { return ending_; }

void CaughtSignals::noteEnding(int signal) {
  if (ending_ == 0) ending_ = signal;
}

void CaughtSignals::suspend() {
  // SIGTSTP is blocked; SIGSTOP does what its default would, until SIGCONT.
  ::raise(SIGSTOP);
}

}  // namespace mdmctl
