/*
 * Changes one field of a question at a time and checks which of two comparisons notices it.
 * SameQuestion reacts to the start day and the creator, SameAnswersAndCounts to the answers, their
 * number and the votes; neither reacts to the subject, the text or the two flags.
 */
#include "shared/question_comparison.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvot {
namespace {

QuestionRecord Question() {
  QuestionRecord q;
  q.SetStartDate(155000);
  q.SetCreatedBy("JOHN DOE");
  q.SetSubject("Lunch");
  q.SetQuestionText("What do we eat?");
  // Only positions 1 and 2 are in use, so the case that sets the count at position 30 shows that
  // unused positions are compared too.
  q.SetAnswerCount(2);
  q.SetAnswer(1, "Soup");
  q.SetAnswer(2, "Bread");
  q.SetVoteCount(1, 3);
  q.SetVoteCount(2, 1);
  return q;
}

TEST(QuestionComparisonTest, WhatEachChangeKeepsTheSame) {
  const struct {
    const char* change;
    std::function<void(QuestionRecord&)> apply;
    bool same_question;
    bool same_answers_and_counts;
  } cases[] = {
      {"nothing", [](QuestionRecord&) {}, true, true},
      {"subject", [](QuestionRecord& q) { q.SetSubject("Dinner"); }, true, true},
      {"text", [](QuestionRecord& q) { q.SetQuestionText("And to drink?"); }, true, true},
      {"deleted", [](QuestionRecord& q) { q.SetDeleted(1); }, true, true},
      {"mandatory", [](QuestionRecord& q) { q.SetMandatory(1); }, true, true},
      {"start day", [](QuestionRecord& q) { q.SetStartDate(155001); }, false, true},
      {"creator", [](QuestionRecord& q) { q.SetCreatedBy("JANE DOE"); }, false, true},
      {"a vote", [](QuestionRecord& q) { q.SetVoteCount(2, 2); }, true, false},
      {"a count past the answers", [](QuestionRecord& q) { q.SetVoteCount(30, 1); }, true, false},
      {"an answer", [](QuestionRecord& q) { q.SetAnswer(2, "Rice"); }, true, false},
      {"the answer count", [](QuestionRecord& q) { q.SetAnswerCount(3); }, true, false},
  };
  const QuestionRecord before = Question();
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one change from adding to the next.
    QuestionRecord after = before;
    c.apply(after);
    EXPECT_EQ(SameQuestion(before, after), c.same_question) << c.change;
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(SameQuestion(after, before), c.same_question) << c.change;
    EXPECT_EQ(SameAnswersAndCounts(before, after), c.same_answers_and_counts) << c.change;
    EXPECT_EQ(SameAnswersAndCounts(after, before), c.same_answers_and_counts) << c.change;
  }
}

}  // namespace
}  // namespace kvot
