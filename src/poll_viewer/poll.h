// One live question of KVOT2.DAT with its results, as every view of kvotpoll shows it: the
// figures are the door's (shared/question_arithmetic.h), so they agree with the report the
// maintenance run posts when the question goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "shared/door_files.h"

namespace kvot {

struct PollAnswer {
  std::string text;  // CP437
  std::int32_t votes = 0;
  std::int32_t percent = 0;  // the report's rule: rounded, halves away from zero
};

struct Poll {
  int position = 0;     // the record's position in KVOT2.DAT, from 1
  std::string subject;  // CP437, as every text of a poll
  std::string creator;
  std::string question;
  std::int32_t start_day = 0;  // days since 1 January 1600
  // The day the maintenance run moves it out; nothing when "Days to Run" is 0 and the question
  // runs until it is removed by hand.
  std::optional<std::int32_t> expiry_day;
  bool mandatory = false;
  std::int32_t votes = 0;  // the total of the answers in use
  std::vector<PollAnswer> answers;
};

// The poll of the question at `position`, on day `today`, under "Days to Run" `days_to_run`.
// A damaged AnswerCount gives at most the record's 30 answers, none when it is 0 or less.
Poll PollOf(int position, const QuestionRecord& record, std::int32_t today,
            std::int16_t days_to_run);

// A day number as an ISO 8601 calendar date, "2026-05-01" (years outside 0 .. 9999 with their
// sign and at least four digits).
std::string IsoDate(std::int32_t day_number);

}  // namespace kvot
