// Work that goes on after its command returned (a play, a recording), which
// a command given with wait waits for.
#pragma once

#include <string>

#include "language/errors.h"

namespace mdm {

class Waitable {
 public:
  virtual ~Waitable() = default;
  // Returns when the work is done or was stopped, paused or moved; with what
  // ended it badly, and a text for it in `detail`, if anything did.
  virtual Err wait(std::string& detail) = 0;
};

}  // namespace mdm
