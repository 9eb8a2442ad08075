// One command string sent from a thread of its own, so that the caller can
// watch keys and signals while it waits; its end is a byte on a pipe.
#ifndef MDMCTL_BACKGROUND_HPP
#define MDMCTL_BACKGROUND_HPP

#include <string>
#include <thread>

#include "mdm_session.hpp"

namespace mdmctl {

class Background {
 public:
  explicit Background(std::string command);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Readable once the command has returned.
  int fd() const { return ends_[0]; }
  // Sends `command` (a stop or a pause) until the first has returned, then
  // waits for it: one that came before the work had begun would find
  // nothing to end.
  const Answer& endWith(const std::string& command);
  // Waits for the command to return and gives its answer.
  const Answer& finish();

 private:
  int ends_[2] = {-1, -1};
  std::thread thread_;
  Answer answer_;
  bool done_ = false;
};

}  // namespace mdmctl

#endif
