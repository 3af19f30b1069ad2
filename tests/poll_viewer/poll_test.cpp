/*
 * Checks the figures worked out from one question record (expiry day, vote total, percentages) and
 * the ISO form of day numbers. The records are built in memory, so no file or clock is involved
 * and today's date is passed in.
 */
#include "poll_viewer/poll.h"

#include <gtest/gtest.h>

#include "platform/calendar.h"

namespace kvot {
namespace {

std::int32_t Day(int year, int month, int day) { return DaysSince1600({year, month, day}); }

QuestionRecord ThreeAnswers() {
  QuestionRecord record;
  record.SetStartDate(Day(2026, 4, 21));
  record.SetSubject("Modems");
  record.SetCreatedBy("Alice Walker");
  record.SetQuestionText("What is the fastest modem you own?");
  record.SetAnswerCount(3);
  const std::int16_t votes[] = {12, 10, 8};
  // Answer positions in the record count from 1, the array from 0.
  for (int k = 1; k <= 3; ++k) {
    record.SetAnswer(k, "answer " + std::to_string(k));
    record.SetVoteCount(k, votes[k - 1]);
  }
  return record;
}

TEST(PollTest, TheReportsFigures) {
  QuestionRecord record = ThreeAnswers();
  // A value other than 1, to show that the flag is not compared with 1 alone.
  record.SetMandatory(7);
  const Poll poll = PollOf(4, record, Day(2026, 5, 1), 30);
  EXPECT_EQ(poll.position, 4);
  EXPECT_EQ(poll.subject, "Modems");
  EXPECT_EQ(poll.creator, "Alice Walker");
  EXPECT_EQ(poll.question, "What is the fastest modem you own?");
  EXPECT_EQ(poll.start_day, Day(2026, 4, 21));
  // 21 April plus 30 days to run is 21 May.
  EXPECT_EQ(poll.expiry_day, Day(2026, 5, 21));
  EXPECT_TRUE(poll.mandatory);
  EXPECT_EQ(poll.votes, 30);
  ASSERT_EQ(poll.answers.size(), 3u);
  // Each share is rounded to the nearest whole: 10 of 30 is 33.3 and gives 33, 8 of 30 is 26.7 and
  // gives 27.
  const std::int32_t percents[] = {40, 33, 27};  // not adjusted to add up to 100
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(poll.answers[k].text, "answer " + std::to_string(k + 1));
    EXPECT_EQ(poll.answers[k].percent, percents[k]) << k;
  }
  // With 0 days to run a poll has no expiry day at all.
  EXPECT_FALSE(PollOf(4, record, Day(2026, 5, 1), 0).expiry_day.has_value());
}

TEST(PollTest, DamagedAnswerCountsStayInsideTheRecord) {
  const struct {
    std::int16_t answer_count;
    std::size_t answers;
    std::int32_t votes;
  } cases[] = {{31, 30, 30}, {32767, 30, 30}, {0, 0, 0}, {-3, 0, 0}, {2, 2, 2}};
  QuestionRecord record;
  // Every position gets one vote, so the total equals the number of answers read: a count of 31
  // must give 30 and a negative one 0.
  for (int k = 1; k <= QuestionRecord::kAnswerPositions; ++k) record.SetVoteCount(k, 1);
  for (const auto& c : cases) {
    record.SetAnswerCount(c.answer_count);
    const Poll poll = PollOf(1, record, Day(2026, 5, 1), 30);
    EXPECT_EQ(poll.answers.size(), c.answers) << c.answer_count;
    EXPECT_EQ(poll.votes, c.votes) << c.answer_count;
  }
}

TEST(IsoDateTest, CalendarDates) {
  const struct {
    std::int32_t day;
    const char* text;
  } cases[] = {
      {0, "1600-01-01"},
      {Day(1995, 1, 1), "1995-01-01"},
      {Day(2026, 12, 31), "2026-12-31"},
      {Day(10000, 1, 1), "+10000-01-01"},  // damaged day numbers keep their sign and digits
      {Day(-1, 12, 31), "-0001-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoDate(c.day), c.text) << c.day;
}

}  // namespace
}  // namespace kvot
