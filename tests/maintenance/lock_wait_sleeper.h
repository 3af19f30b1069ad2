// A sleeper for the tests of a maintenance run that waits for another program's lock: it runs an
// action at the first wait of a lock retry (a 500 ms unit) and counts those waits; other waits
// pass.  Nothing really waits.
#pragma once

#include <functional>
#include <utility>

#include "platform/clock.h"

namespace kvot::testing {

class LockWaitSleeper final : public Sleeper {
 public:
  void SleepMilliseconds(unsigned milliseconds) override {
    if (milliseconds != 500) return;
    ++lock_waits_;
    if (action_) std::exchange(action_, nullptr)();
  }
  std::function<void()> action_;
  int lock_waits_ = 0;
};

}  // namespace kvot::testing
