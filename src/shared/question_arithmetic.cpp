#include "shared/question_arithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/calendar.h"

namespace kvot {
namespace {

// A question started on day s reaches an age of n days by day s + n + kMaxAgeLag at the latest:
// the 365 and 30 day counts of the age fall behind the calendar by a few days a year at most
// (leap days, months of 31 days), and "Days to Run" is at most 32767 days (about 90 years).
constexpr std::int64_t kMaxAgeLag = 400;
// Nor does it reach it before day s + n - kMaxAgeLead: months of 30 days run ahead of the
// calendar by February's two or three days at most.
constexpr std::int64_t kMaxAgeLead = 10;

}  // namespace

CalendarDifference CalendarDifferenceBetween(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  const CalendarDate earlier = DateFromDaysSince1600(a);
  CalendarDate later = DateFromDaysSince1600(b);
  if (later.day < earlier.day) {
    if (--later.month < 1) {
      later.month = 12;
      --later.year;
    }
    later.day += DaysInMonth(later.year, later.month);
  }
  const std::int32_t days = later.day - earlier.day;
  if (later.month < earlier.month) {
    later.month += 12;
    --later.year;
  }
  return CalendarDifference{later.year - earlier.year, later.month - earlier.month, days};
}

std::int32_t QuestionAge(std::int32_t start_date, std::int32_t today) {
  const CalendarDifference difference = CalendarDifferenceBetween(start_date, today);
  // Day numbers from a damaged record may lie millions of years apart.
  const std::int64_t age = static_cast<std::int64_t>(difference.years) * 365 +
                           static_cast<std::int64_t>(difference.months) * 30 + difference.days;
  return static_cast<std::int32_t>(std::min<std::int64_t>(age, INT32_MAX));
}

std::optional<std::int32_t> ExpiryDay(std::int32_t start_date, std::int32_t today,
                                      std::int16_t days_to_run) {
  if (days_to_run <= 0) return std::nullopt;
  // The age is not a count of days (a month is 30 of them), so the day is searched for, up to
  // the latest day at which a question started on its start date can reach it.
  const std::int64_t first =
      start_date <= today
          ? std::max<std::int64_t>(start_date, std::int64_t{start_date} + days_to_run - kMaxAgeLead)
          : today;
  const std::int64_t last = std::min<std::int64_t>(
      std::max<std::int64_t>(today, start_date) + days_to_run + kMaxAgeLag, INT32_MAX);
  for (std::int64_t day = first; day <= last; ++day) {
    if (QuestionAge(start_date, static_cast<std::int32_t>(day)) >= days_to_run) {
      return static_cast<std::int32_t>(day);
    }
  }
  return static_cast<std::int32_t>(last);  // only at the very end of the calendar
}

std::int32_t VotePercentage(std::int32_t votes, std::int32_t total) {
  if (total == 0) total = 1;
  const std::int64_t numerator = static_cast<std::int64_t>(votes) * 100;
  const std::int64_t magnitude_n = std::llabs(numerator);
  const std::int64_t magnitude_d = std::llabs(static_cast<std::int64_t>(total));
  const std::int64_t rounded = (2 * magnitude_n + magnitude_d) / (2 * magnitude_d);
  const bool negative = (numerator < 0) != (total < 0);
  return static_cast<std::int32_t>(negative ? -rounded : rounded);
}

int AnswersInUse(const QuestionRecord& question) {
  return std::clamp<int>(question.AnswerCount(), 0, QuestionRecord::kAnswerPositions);
}

std::int32_t VoteTotal(const QuestionRecord& question) {
  std::int32_t total = 0;
  for (int k = 1; k <= AnswersInUse(question); ++k) total += question.VoteCount(k);
  return total;
}

}  // namespace kvot
