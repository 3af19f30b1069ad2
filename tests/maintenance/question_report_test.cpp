/*
 * Checks the text of the report posted for a question, and the casing of names by ProperName. The
 * fixture holds one question with three answers; Lines() writes its report into an in-memory
 * message base and cuts the text at each CR, so a test changes question_ and calls Lines() again
 * to see the effect. Frame and accented characters are given as bytes of the DOS code page, so
 * widths are counted in bytes.
 */
#include "maintenance/question_report.h"

#include <gtest/gtest.h>

#include "msgbase/string_message_base.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

// A character keeps its case only at the start or after a single blank; a hyphen or an apostrophe
// starts no new word. The accented capitals must be lowered too: 0x99 becomes 0x94, while 0x8E
// stays because it is an initial.
TEST(ProperNameTest, CapitalInitials) {
  const struct {
    const char* name;
    const char* proper;
  } cases[] = {{"JOHN SYSOP", "John Sysop"},
               {"JOHN  SYSOP", "John  sysop"},  // after a second blank: lower case
               {"john sysop", "john sysop"},    // kept characters are not raised
               {"", ""},
               {"A", "A"},
               {"J\x99RG \x8E\x9A\x90", "J\x94rg \x8E\x81\x82"},
               {"MARY-ANN O'HARA", "Mary-ann O'hara"}};
  for (const auto& c : cases) EXPECT_EQ(ProperName(c.name), c.proper) << c.name;
}

class QuestionReportTest : public ::testing::Test {
 protected:
  QuestionReportTest() {
    question_.SetSubject("Modems");
    question_.SetCreatedBy("Alice Walker");
    question_.SetQuestionText("What is the fastest modem you own?");
    question_.SetAnswerCount(3);
    const char* answers[] = {"2400 bps", "14400 bps", "28800 bps"};
    // 30 votes in all, so the shares are 40, 33.3 and 26.7 percent, which covers rounding down to
    // 33 and up to 27.
    const std::int16_t votes[] = {12, 10, 8};
    for (int k = 1; k <= 3; ++k) {
      question_.SetAnswer(k, answers[k - 1]);
      question_.SetVoteCount(k, votes[k - 1]);
    }
  }

  // The report's lines, split at CR.
  std::vector<std::string> Lines() {
    // A new base for each call, so a second call in the same test sees one report only.
    msg::testing::StringMessageBase message(msg::testing::CursorStyle::kJam);
    WriteQuestionReport(message, question_);
    std::vector<std::string> lines;
    std::string line;
    for (char c : message.built()) {
      if (c == '\r') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    EXPECT_EQ(line, "") << "text after the last CR";
    return lines;
  }

  static std::string Row(const std::string& votes, const std::string& percent,
                         const std::string& answer) {
    // The three columns take 9 + 7 + 42 = 58 characters, the length of the frame's horizontal
    // line; with the indent and both bars a row is 70 wide.
    return std::string(10, ' ') + "\xB3" + CenterText(votes, 9) + CenterText(percent, 7) +
           CenterText(answer, 42) + "\xB3";
  }

  QuestionRecord question_;
};

TEST_F(QuestionReportTest, LineByLine) {
  const std::vector<std::string> lines = Lines();
  const std::vector<std::string> expected = {
      " ",
      std::string(7, ' ') + "Subject : Modems" + std::string(7, ' ') + std::string(13, ' ') +
          "Created By: Alice Walker" + std::string(13, ' '),
      " ",
      std::string(15, ' ') + "Question: What is the fastest modem you own?" + std::string(16, ' '),
      "",
      std::string(10, ' ') + "   Votes  " + "   %   " + std::string(18, ' ') + "Answer" +
          std::string(19, ' '),
      std::string(10, ' ') + "\xDA" + std::string(58, '\xC4') + "\xBF",
      Row("12", "40", "2400 bps"),
      Row("10", "33", "14400 bps"),
      Row("8", "27", "28800 bps"),
      std::string(10, ' ') + "\xC0" + std::string(58, '\xC4') + "\xD9",
      "",
      "",
      std::string(22, ' ') + "Report created by The Votaris 1.10." + std::string(23, ' '),
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines[5].size(), 70u);
  EXPECT_EQ(lines[6].size(), 70u);
  // The row for 12 votes and 40 percent, after the bar: three blanks, 12, four blanks, then two
  // blanks, 40, three blanks.
  EXPECT_EQ(lines[7].substr(11, 16), "   12      40   ");
}

TEST_F(QuestionReportTest, EqualVotesAndNoVotes) {
  for (int k = 1; k <= 3; ++k) question_.SetVoteCount(k, 1);
  std::vector<std::string> lines = Lines();
  // Column 20 is where the percentage begins: 10 blanks, the bar and 9 for the votes. Three equal
  // shares show 33 each and are not made to add up to 100.
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(lines[row].substr(20, 7), CenterText("33", 7));
  for (int k = 1; k <= 3; ++k) question_.SetVoteCount(k, 0);
  lines = Lines();
  // With a vote total of 0 there is nothing to divide by, and each share must read 0.
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(lines[row].substr(11, 16), "    0       0   ");
}

TEST_F(QuestionReportTest, SubjectCentringInThirtyColumns) {
  question_.SetSubject("ABCDEFGHIJKLMNOPQRST");  // 20 characters fill the 30 with the label
  EXPECT_EQ(Lines()[1].substr(0, 30), "Subject : ABCDEFGHIJKLMNOPQRST");
  question_.SetSubject("ABCDE");  // (30 - 15) div 2 = 7 blanks before the label
  EXPECT_EQ(Lines()[1].substr(0, 30), "       Subject : ABCDE        ");
}

TEST_F(QuestionReportTest, DamagedAnswerCounts) {
  const struct {
    std::int16_t count;
    std::size_t rows;
  } cases[] = {{31, 30}, {30, 30}, {1, 1}, {0, 0}, {-5, 0}, {32767, 30}};
  for (const auto& c : cases) {
    question_.SetAnswerCount(c.count);
    // 11 lines stand around the rows: 7 up to the frame's top and 4 from its bottom on. A count
    // below 0 gives no rows, and one above 30 gives 30.
    EXPECT_EQ(Lines().size(), 11u + c.rows) << c.count;
  }
}

}  // namespace
}  // namespace kvot
