// The clock and the sleeper, replaceable so that tests control time.  The programs use the real
// ones; a test installs its own for the time of a test and puts the real one back.
#pragma once

#include <cstdint>

namespace kvot {

// A local date and time as the DOS clock gives it (no time zone).
struct LocalDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  std::int32_t SecondsSinceMidnight() const { return hour * 3600 + minute * 60 + second; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // Milliseconds on a clock that only moves forward, for elapsed times: passing midnight or a
  // change of the system time does not disturb it.  The default counts from Now()'s date and
  // time, which is what a clock set by hand in a test needs.
  virtual std::int64_t MonotonicMilliseconds();
};

// Waits are cut short by the break key (platform/break_key.h): the real sleeper returns as soon
// as it is pressed, and so callers check BreakRequested() after a wait.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMilliseconds(unsigned milliseconds) = 0;
};

// The clock and sleeper in use; nullptr puts the real ones back.
// The host's clock: local time, and CLOCK_MONOTONIC for elapsed times.
class SystemClock final : public Clock {
 public:
  LocalDateTime Now() override;
  std::int64_t MonotonicMilliseconds() override;
};

// Sleeps on the host, cut short by Ctrl-C (BreakRequested) so that a wait never holds a stop up.
class SystemSleeper final : public Sleeper {
 public:
  void SleepMilliseconds(unsigned milliseconds) override;
};

}  // namespace kvot
