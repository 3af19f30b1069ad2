#include "shared/question_arithmetic.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/calendar.h"

namespace kvot {
namespace {

std::int32_t Day(int year, int month, int day) { return DaysSince1600({year, month, day}); }

TEST(QuestionAgeTest, YearsMonthsAndDaysByTheDoorsRule) {
  const struct {
    CalendarDate start, today;
    std::int32_t age;
  } cases[] = {
      {{2023, 1, 31}, {2023, 3, 1}, 28},  // day 1 + 28 of February - 31: 1 month - 2 days
      {{2024, 1, 31}, {2024, 3, 1}, 29},  // a leap February lends 29 days
      {{2023, 1, 1}, {2023, 1, 31}, 30},
      {{2023, 1, 1}, {2023, 1, 30}, 29},
      {{2023, 1, 15}, {2023, 2, 15}, 30},  // a month counts 30 days, whatever its length
      {{2022, 6, 15}, {2023, 6, 15}, 365},
      {{2023, 3, 1}, {2023, 1, 31}, 28},  // a start in the future counts by its distance
      {{2022, 12, 31}, {2023, 1, 1}, 1},
      {{1600, 1, 1}, {2026, 12, 22}, 426 * 365 + 11 * 30 + 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuestionAge(Day(c.start.year, c.start.month, c.start.day),
                          Day(c.today.year, c.today.month, c.today.day)),
              c.age)
        << c.start.year << "-" << c.start.month << "-" << c.start.day;
  }
  // Damaged start dates far from today do not overflow.
  EXPECT_GT(QuestionAge(INT32_MIN, Day(2026, 12, 22)), 0);
  EXPECT_GT(QuestionAge(INT32_MAX, Day(2026, 12, 22)), 0);
}

TEST(VotePercentageTest, RoundedHalfAwayFromZeroExactly) {
  const struct {
    std::int32_t votes, total, percent;
  } cases[] = {{12, 30, 40}, {1, 3, 33},   {2, 3, 67},    {0, 0, 0},
               {5, 0, 500},  {23, 40, 58},  // 57.5 exactly: floating point would make it 57.49999
               {1, 8, 13},   {-1, 8, -13}, {40, 40, 100}, {32767, 32767 * 30, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(VotePercentage(c.votes, c.total), c.percent) << c.votes << "/" << c.total;
  }
}

TEST(ExpiryDayTest, TheDayTheAgeFirstReachesDaysToRun) {
  const struct {
    CalendarDate start, today;
    std::int16_t days_to_run;
    CalendarDate expiry;
  } cases[] = {
      {{2023, 1, 1}, {2023, 1, 30}, 30, {2023, 1, 31}},  // age 29 today: it ends tomorrow
      {{2023, 1, 1}, {2023, 1, 31}, 30, {2023, 1, 31}},  // reached today: the next run moves it
      {{2022, 1, 1}, {2023, 6, 1}, 365, {2023, 1, 1}},   // overdue: the day it was reached
      // 28 February and 1 March both have the age 28, so 29 is first reached on 2 March.
      {{2023, 1, 31}, {2023, 2, 20}, 28, {2023, 2, 28}},
      {{2023, 1, 31}, {2023, 2, 20}, 29, {2023, 3, 2}},
      {{2023, 1, 11}, {2023, 1, 1}, 5, {2023, 1, 1}},  // a start in the future counts by distance
      {{2023, 1, 11}, {2023, 1, 1}, 20, {2023, 1, 31}},
  };
  for (const auto& c : cases) {
    const std::optional<std::int32_t> expiry =
        ExpiryDay(Day(c.start.year, c.start.month, c.start.day),
                  Day(c.today.year, c.today.month, c.today.day), c.days_to_run);
    ASSERT_TRUE(expiry.has_value()) << c.days_to_run;
    EXPECT_EQ(DateFromDaysSince1600(*expiry), c.expiry)
        << c.start.year << "-" << c.start.month << "-" << c.start.day << " + " << c.days_to_run;
  }
}

TEST(ExpiryDayTest, DaysToRunZeroRunsUntilRemovedByHand) {
  for (std::int16_t days_to_run : {0, -1, -32768}) {
    EXPECT_FALSE(ExpiryDay(Day(2023, 1, 1), Day(2023, 5, 1), days_to_run).has_value());
  }
}

TEST(ExpiryDayTest, AgreesWithADayByDaySearchOverTheWholeRange) {
  // Starts over three years (month ends and a leap February among them), each with lengths
  // from one day to the largest the record holds.
  for (std::int32_t start = Day(2023, 1, 1); start < Day(2026, 1, 1); start += 7) {
    for (std::int16_t days_to_run : {1, 28, 30, 31, 59, 364, 365, 366, 32767}) {
      if (days_to_run == 32767 && (start % 97) != 0) continue;  // a few of the longest
      std::int32_t expected = start;
      while (QuestionAge(start, expected) < days_to_run) ++expected;
      // Looked at on the day it starts, and long after the day it was reached.
      EXPECT_EQ(ExpiryDay(start, start, days_to_run), expected)
          << "start " << start << ", days " << days_to_run;
      EXPECT_EQ(ExpiryDay(start, expected + 500, days_to_run), expected)
          << "start " << start << ", days " << days_to_run;
    }
  }
  // Damaged start dates at the ends of the calendar do not overflow.
  EXPECT_TRUE(ExpiryDay(INT32_MAX, Day(2026, 1, 1), 30).has_value());
  EXPECT_TRUE(ExpiryDay(INT32_MIN, Day(2026, 1, 1), 30).has_value());
}

TEST(VoteTotalTest, AnswersInUseOnly) {
  QuestionRecord question;
  for (int k = 1; k <= QuestionRecord::kAnswerPositions; ++k) question.SetVoteCount(k, 1000);
  const struct {
    std::int16_t answer_count;
    int in_use;
    std::int32_t total;
  } cases[] = {{3, 3, 3000}, {30, 30, 30000}, {31, 30, 30000}, {0, 0, 0}, {-4, 0, 0}};
  for (const auto& c : cases) {
    question.SetAnswerCount(c.answer_count);
    EXPECT_EQ(AnswersInUse(question), c.in_use) << c.answer_count;
    EXPECT_EQ(VoteTotal(question), c.total) << c.answer_count;
  }
  // 30 answers of 32767 votes overflow no 16-bit total.
  for (int k = 1; k <= QuestionRecord::kAnswerPositions; ++k) question.SetVoteCount(k, 32767);
  question.SetAnswerCount(30);
  EXPECT_EQ(VoteTotal(question), 30 * 32767);
}

}  // namespace
}  // namespace kvot
