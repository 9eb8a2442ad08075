// The terminal as the player uses it: keys one at a time without echo, and
// the signals that end or suspend a run delivered to a descriptor the play
// loop waits on, so that every way out restores the terminal's mode.
#ifndef MDMCTL_TERMINAL_HPP
#define MDMCTL_TERMINAL_HPP

#include <signal.h>
#include <termios.h>

namespace mdmctl {

// Raw key input on standard input for as long as it lives, when that is a
// terminal; a no-op otherwise. Signals still come from Ctrl-C and Ctrl-Z.
class RawKeys {
 public:
  RawKeys();
  ~RawKeys();
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;
  bool active() const { return active_; }
  void restore();
  void enter();

 private:
  bool active_ = false;
  bool saved_ = false;
  termios saved_mode_{};
};

// SIGINT, SIGTERM, SIGHUP and SIGTSTP, taken from a signalfd for as long as
// it lives; the previous signal mask comes back after.
class CaughtSignals {
 public:
  CaughtSignals();
  ~CaughtSignals();
  CaughtSignals(const CaughtSignals&) = delete;
  CaughtSignals& operator=(const CaughtSignals&) = delete;
  int fd() const;
  // The next signal waiting on the pipe, 0 when none.
  int take();
  // The first ending signal caught so far (not SIGTSTP), 0 when none.
  int ending() const;
  void noteEnding(int signal);
  // Stops the process as SIGTSTP would have, until a SIGCONT.
  void suspend();

 private:
  int fd_ = -1;
  sigset_t previous_{};
  int ending_ = 0;
};

}  // namespace mdmctl

#endif
