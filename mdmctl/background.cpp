/*
 * Sends a command string on a second thread, which writes a byte to a pipe at its end; finish
 * joins that thread before answer_ is read.
 */
#include "background.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mdmctl {
namespace {

constexpr int kRetryMs = 100;

}  // namespace

Background::Background(std::string command) {
  if (::pipe2(ends_, O_CLOEXEC) != 0) {
    // Without a pipe the command runs to its end here, in the constructor.
    answer_ = send(command);
    done_ = true;
    return;
  }
  thread_ = std::thread([this, command = std::move(command)] {
    answer_ = send(command);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(ends_[1], &byte, 1);
  });
}

Background::~Background() {
  // The thread writes to ends_[1], so join it before closing.
  finish();
  if (ends_[0] >= 0) ::close(ends_[0]);
  if (ends_[1] >= 0) ::close(ends_[1]);
}

const Answer& Background::endWith(const std::string& command) {
  pollfd done{ends_[0], POLLIN, 0};
  while (!done_ && ends_[0] >= 0) {
    send(command);
    if (::poll(&done, 1, kRetryMs) != 0) break;
  }
  return finish();
}

const Answer& Background::finish() {
  if (thread_.joinable()) thread_.join();
  done_ = true;
  return answer_;
}

}  // namespace mdmctl
