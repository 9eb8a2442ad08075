#include "clock.h"

#include <chrono>
#include <new>
#include <thread>

namespace mdm {
namespace {

class SteadyClock final : public Clock {
 public:
  uint64_t nowMicros() override {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
  }
  void sleepMicros(uint64_t micros) override {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
  }
};

}  // namespace

Clock& steadyClock() {
  // Never destroyed, as the manager that keeps it is not: a thread that runs
  // on as the process exits may still sleep on it.
  alignas(SteadyClock) static unsigned char place[sizeof(SteadyClock)];
  static SteadyClock* const clock = new (place) SteadyClock;
  return *clock;
}

}  // namespace mdm
