/*
 * Fills the tree that the poll viewer's tests read: a configuration and six questions, two of them
 * deleted, with votes, foreign letters and markup in their texts. Both constructors end in Fill,
 * which sets the dates by counting from the day it is given, so the polls have the same age on
 * whatever day a test runs. The records stay in memory until the caller writes the tree.
 */
#include "poll_tree.h"

#include "platform/calendar.h"
#include "platform/clock.h"
#include "shared/question_arithmetic.h"

namespace kvot::testing {
namespace {

// Works on its own copy of the question and returns it, so calls can be nested. Answers are
// numbered from 1, and the count is set before they are filled in.
QuestionRecord WithAnswers(QuestionRecord question,
                           std::initializer_list<std::pair<const char*, std::int16_t>> answers) {
  question.SetAnswerCount(static_cast<std::int16_t>(answers.size()));
  int k = 1;
  for (const auto& [text, votes] : answers) {
    question.SetAnswer(k, text);
    question.SetVoteCount(k, votes);
    ++k;
  }
  return question;
}

}  // namespace

std::int32_t Today(Clock& clock) {
  const LocalDateTime now = clock.Now();
  return DaysSince1600({now.year, now.month, now.day});
}

std::int32_t Today() {
  SystemClock clock;
  return Today(clock);
}

PollTree::PollTree(std::int32_t today) { Fill(today); }

PollTree::PollTree(FileSystem& files, std::string root, std::int32_t today)
    : BbsTree(files, std::move(root)) {
  Fill(today);
}

void PollTree::Fill(std::int32_t today) {
  config.SetDaysToRun(kPollDaysToRun);
  config.Set(ConfigRecord::kBbsName, "THE VOTARIS BBS");

  // The votes add up to 30, which gives 40, 33 and 27 percent after rounding.
  QuestionRecord modems =
      WithAnswers(Question("Modems", 1), {{"2400 bps", 12}, {"14400 bps", 10}, {"28800 bps", 8}});
  modems.SetCreatedBy("Alice Walker");
  modems.SetQuestionText("What is the fastest modem you own?");
  modems.SetStartDate(today - 10);

  QuestionRecord cafe = WithAnswers(Question(kCp437Subject), {{"Ja", 1}, {"Nein", 1}, {"Oui", 1}});
  cafe.SetCreatedBy(kCp437Creator);
  // A hex escape takes in every hex digit that follows it. The blank and the s end these two, so
  // the text needs no split.
  cafe.SetQuestionText("Caf\x82 oder M\x81sli?");
  // The start from which the age reaches "Days to Run" tomorrow.
  std::int32_t start = today - kPollDaysToRun;
  while (ExpiryDay(start, today, kPollDaysToRun) != today + 1) ++start;
  // The search steps forward from the full running time before today until the expiry falls on
  // tomorrow. For 1 May 2026 it stops at 2 April.
  cafe.SetStartDate(start);

  QuestionRecord coffee = WithAnswers(Question("Coffee or tea"), {{"Coffee", 0}, {"Tea", 0}});
  QuestionRecord markup =
      WithAnswers(Question(kMarkupSubject), {{"<i>Yes</i> & \"no\"", 2}, {"No", 0}});
  markup.SetQuestionText("Is <b>this</b> bold?");

  // The order is part of what the tests expect, as a question's number is its index plus one: 2
  // and 6 are the deleted ones.
  questions = {modems, Question("Old news", 0, 1), cafe, coffee, markup, Question("Weather", 1, 2)};
  // The questions that start on the day given.
  for (QuestionRecord* question : {&questions[1], &questions[3], &questions[4], &questions[5]}) {
    // The vector holds copies, so the date is set on its elements and not on the variables above.
    // Modems and cafe keep the starts they were given.
    question->SetStartDate(today);
  }
}

}  // namespace kvot::testing
