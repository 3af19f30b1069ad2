// The report text, line by line (CP437; box characters as their code-page bytes):
//    1  " "
//    2  ("Subject : " + Subject) centred in 30, ("Created By: " + CreatedBy) centred in 50
//    3  " "
//    4  ("Question: " + QuestionText) centred in 75
//    5  ""
//    6  10 blanks, " Votes" centred in 10, "%" centred in 7, "Answer" centred in 43
//    7  10 blanks, DA, 58 x C4, BF
//    8  per answer: 10 blanks, B3, votes centred in 9, percent centred in 7, answer centred in
//       42, B3
//    9  10 blanks, C0, 58 x C4, D9
//   10  ""
//   11  ""
//   12  "Report created by The Votaris 1.10." centred in 80
#include "maintenance/question_report.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

const std::string kMargin(10, ' ');
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';

std::string Rule(char left, char right) {
  return kMargin + left + std::string(58, kHorizontal) + right;
}

}  // namespace

std::string ProperName(std::string_view name) {
  std::string result(name);
  std::size_t i = 1;
  while (i < result.size()) {
    if (result[i] == ' ') {
      i += 2;  // the blank and the character after it stay as they are
    } else {
      result[i] = static_cast<char>(LowerCase(static_cast<std::uint8_t>(result[i])));
      ++i;
    }
  }
  return result;
}

std::vector<std::string> QuestionReportLines(const QuestionRecord& question) {
  std::vector<std::string> lines = {
      " ",
      CenterText("Subject : " + question.Subject(), 30) +
          CenterText("Created By: " + question.CreatedBy(), 50),
      " ",
      CenterText("Question: " + question.QuestionText(), 75),
      "",
      kMargin + CenterText(" Votes", 10) + CenterText("%", 7) + CenterText("Answer", 43),
      Rule('\xDA', '\xBF'),
  };
  // A damaged count never reads past the 30 answers of the record.
  const int answers = AnswersInUse(question);
  const std::int32_t total = VoteTotal(question);
  for (int k = 1; k <= answers; ++k) {
    const std::int32_t votes = question.VoteCount(k);
    lines.push_back(kMargin + kVertical + CenterText(Decimal(votes), 9) +
                    CenterText(Decimal(VotePercentage(votes, total)), 7) +
                    CenterText(question.Answer(k), 42) + kVertical);
  }
  lines.push_back(Rule('\xC0', '\xD9'));
  lines.push_back("");
  lines.push_back("");
  lines.push_back(CenterText("Report created by The Votaris 1.10.", 80));
  return lines;
}

void WriteQuestionReport(msg::MessageBase& message, const QuestionRecord& question) {
  for (const std::string& line : QuestionReportLines(question)) message.PutLine(line);
}

}  // namespace kvot
