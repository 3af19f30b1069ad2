// The door's arithmetic on a question: its age by the door's calendar rule, when that age
// reaches "Days to Run", its vote total and the percentage of each answer.  The maintenance run
// moves questions and writes their reports by these rules, and every other view of a question's
// results must give the same figures.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/door_files.h"

namespace kvot {

// Whole years, months and days between two day numbers (days since 1 January 1600), the later
// date minus the earlier one, borrowing a month of the later date's calendar when its day is
// smaller.  The days part can be negative: 31 January to 1 March of a common year is 0 years,
// 1 month and -2 days.
struct CalendarDifference {
  std::int32_t years;
  std::int32_t months;
  std::int32_t days;
};
CalendarDifference CalendarDifferenceBetween(std::int32_t a, std::int32_t b);

// A question's age in days by the door's rule: years x 365 + months x 30 + days between its
// start and today (a start in the future counts by its distance).
std::int32_t QuestionAge(std::int32_t start_date, std::int32_t today);

// The day on which the question's age first reaches `days_to_run`, which is the day the
// maintenance run moves it out: searched from its start (or from `today` for a start in the
// future, whose age counts by its distance), so for a question that is overdue it is a day
// before `today`.  Nothing when `days_to_run` is 0 (or less): the question then runs until it
// is removed by hand.
std::optional<std::int32_t> ExpiryDay(std::int32_t start_date, std::int32_t today,
                                      std::int16_t days_to_run);

// votes / total x 100 rounded to the nearest integer, halves away from zero, computed exactly.
// A total of 0 counts as 1.
std::int32_t VotePercentage(std::int32_t votes, std::int32_t total);

// The answers of a question that are in use: AnswerCount, kept within the record's 30 (a
// damaged count of 0 or less gives none).
int AnswersInUse(const QuestionRecord& question);

// The sum of the vote counts of the answers in use.
std::int32_t VoteTotal(const QuestionRecord& question);

}  // namespace kvot
