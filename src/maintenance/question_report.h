// The report of an expired question that the maintenance run posts to the sysop, and the
// sysop's name as it is addressed.  The question's age and the vote percentages are the door's
// arithmetic (shared/question_arithmetic.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "shared/door_files.h"
#include "shared/question_arithmetic.h"

namespace kvot {

inline constexpr std::string_view kReportSender = "The Votaris";
inline constexpr std::string_view kReportSubject = "Old Questions";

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
