/*
 * Reads the host's clocks and sleeps on it, with a fallback that derives elapsed time from Now()
 * for clocks that supply only a date and time.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/break_key.h"
#include "platform/calendar.h"

namespace kvot {
LocalDateTime SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return LocalDateTime{.year = local.tm_year + 1900,
                       .month = local.tm_mon + 1,
                       .day = local.tm_mday,
                       .hour = local.tm_hour,
                       .minute = local.tm_min,
                       .second = local.tm_sec,
                       .hundredths = static_cast<int>(now.tv_nsec / 10000000)};
}

std::int64_t SystemClock::MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SystemSleeper::SleepMilliseconds(unsigned milliseconds) {
  timespec wait{.tv_sec = milliseconds / 1000,
                .tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L};
  // On EINTR nanosleep stores the time left in `wait`, so a signal other than the break resumes
  // only the remainder. A break already requested skips the sleep.
  while (!BreakRequested() && ::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::int64_t Clock::MonotonicMilliseconds() {
  const LocalDateTime now = Now();
  const std::int64_t day = DaysSince1600({now.year, now.month, now.day});
  // At 01:02:03.04 on day 0 this is 62 * 60000 + 3000 + 40 = 3723040. The 64-bit `day` carries the
  // whole sum, which would outgrow 32 bits within 25 days.
  return ((day * 24 + now.hour) * 60 + now.minute) * 60000 + now.second * 1000 +
         now.hundredths * 10;
}

}  // namespace kvot
