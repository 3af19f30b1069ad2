/*
 * Turns a question record into a Poll with its end day, total and percentages already worked out,
 * so that the views need neither the record nor "Days to Run", and formats the day numbers they
 * print.
 */
#include "poll_viewer/poll.h"

#include <cstdio>
#include <cstdlib>

#include "shared/question_arithmetic.h"

namespace kvot {

Poll PollOf(int position, const QuestionRecord& record, std::int32_t today,
            std::int16_t days_to_run) {
  Poll poll;
  poll.position = position;
  poll.subject = record.Subject();
  poll.creator = record.CreatedBy();
  poll.question = record.QuestionText();
  poll.start_day = record.StartDate();
  poll.expiry_day = ExpiryDay(record.StartDate(), today, days_to_run);
  poll.mandatory = record.Mandatory() != 0;
  poll.votes = VoteTotal(record);
  for (int k = 1; k <= AnswersInUse(record); ++k) {
    const std::int32_t votes = record.VoteCount(k);
    // Needs the total set above: 7 of 12 votes give 58, 5 of 12 give 42.
    poll.answers.push_back({record.Answer(k), votes, VotePercentage(votes, poll.votes)});
  }
  return poll;
}

std::string IsoDate(std::int32_t day_number) {
  const CalendarDate date = DateFromDaysSince1600(day_number);
  char text[32];
  if (date.year >= 0 && date.year <= 9999) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  } else {
    // The sign is written apart from the digits, hence the absolute value: year -5 starts "-0005",
    // year 10000 "+10000".
    std::snprintf(text, sizeof text, "%c%04d-%02d-%02d", date.year < 0 ? '-' : '+',
                  std::abs(date.year), date.month, date.day);
  }
  return text;
}

}  // namespace kvot
