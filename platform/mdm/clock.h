// The time source of the silent player and of a drive's waits. Tests pass
// their own, so nothing that depends on time needs real waiting to be checked.
#pragma once

#include <cstdint>

namespace mdm {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t nowMicros() = 0;
  virtual void sleepMicros(uint64_t micros) = 0;
};

// The process's monotonic clock.
Clock& steadyClock();

}  // namespace mdm
