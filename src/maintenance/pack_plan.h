// What the pack step writes: both data files as they are now, read again under their locks,
// without what this run decided to drop, with every kept user's votes moved along with the
// questions, and the users in name order.
//
// Records are matched by identity, not by position alone, so that whatever the door wrote
// since the loading passes is kept:
//   - a user Task 1 marked is dropped only while its position still holds the same name;
//   - a question Task 3 moved is dropped only while its position still holds the same question
//     (the same start day, creator, subject and question text; votes may have come in);
//   - a record whose Deleted is non-zero is dropped;
//   - records appended since loading are kept: the next night judges them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "maintenance/run_state.h"
#include "maintenance/sorted_users.h"

namespace kvot {

// The position each question 1 .. 30 has after packing (0 for a dropped question and for
// positions past the file's questions); index 0 is unused.
using QuestionPositions = std::array<int, QuestionTable::kPositions + 1>;
QuestionPositions PositionsAfterPacking(int question_count, const QuestionSet& dropped);

// The user's record with its Votes moved to the questions' new positions: the byte of a kept
// question moves to that question's new position, bytes of dropped questions go, and
// positions past the new number of questions become 0.
UserVoteRecord RemapVotes(const UserVoteRecord& user, const QuestionPositions& positions);

// The same question: start day, creator, subject and question text (the parts a vote does not
// change).
bool SameQuestion(const QuestionRecord& a, const QuestionRecord& b);
// `noted` is the question now at `position` (from 1) of the question file.
bool SameQuestionAt(const MovedQuestion& noted, std::uint32_t position,
                    const QuestionRecord& question);

struct PackPlan {
  std::vector<UserVoteRecord> users;         // KVOT1.DAT after packing, in name order
  std::vector<QuestionRecord> questions;     // KVOT2.DAT after packing, in file order
  std::vector<std::uint32_t> dropped_users;  // positions in the file as read again
  QuestionSet dropped_questions;             // positions in the file as read again
  QuestionPositions positions{};             // where each question read again moves to
};

// The plan for the files as read again.  Requires at most 1000 users and 30 questions (the
// caller checks the tables' limits first).
PackPlan PlanPack(const std::vector<UserVoteRecord>& users_now,
                  const std::vector<QuestionRecord>& questions_now,
                  const std::vector<PurgedUser>& purged, const std::vector<MovedQuestion>& moved);

}  // namespace kvot
