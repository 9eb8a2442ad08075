// A clock that moves only when told to, or when someone sleeps on it; from
// any thread, as the real one: a play's wait and the manager's watcher of
// marks sleep on it at once.
#pragma once

#include <atomic>

#include "clock.h"

namespace mdm::test {

class FakeClock final : public Clock {
 public:
  uint64_t nowMicros() override { return now_; }
  void sleepMicros(uint64_t micros) override {
    now_ += micros;
    slept_ += micros;
  }
  void advanceSeconds(double s) { now_ += static_cast<uint64_t>(s * 1'000'000); }
  uint64_t slept() const { return slept_; }

 private:
  std::atomic<uint64_t> now_ = 1'000'000;
  std::atomic<uint64_t> slept_ = 0;
};

}  // namespace mdm::test
