// The report of an expired question that the maintenance run posts to the sysop, and the
// arithmetic around it: the question's age, the vote percentages, the sysop's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "shared/door_files.h"

namespace kvot {

inline constexpr std::string_view kReportSender = "The Votaris";
inline constexpr std::string_view kReportSubject = "Old Questions";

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

// votes / total x 100 rounded to the nearest integer, halves away from zero, computed exactly.
// A total of 0 counts as 1.
std::int32_t VotePercentage(std::int32_t votes, std::int32_t total);

// The name with its first character and the character after each single blank kept as they
// are, every other character lower-cased (A-Z and the CP437 capitals with small forms).
std::string ProperName(std::string_view name);

// The lines of the report of `question`: the subject and creator, the question, a table of
// answers with their votes and percentages, and the closing line.  Lines 2 and 4 (the subject
// and creator, the question) tell one question's report from another's.
std::vector<std::string> QuestionReportLines(const QuestionRecord& question);

// Appends the report text of `question` to the message being built, each line ended by CR.
void WriteQuestionReport(msg::MessageBase& message, const QuestionRecord& question);

}  // namespace kvot
