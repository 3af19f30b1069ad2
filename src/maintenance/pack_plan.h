// What the pack step writes: both data files as they are now, read again under their locks,
// without what this run decided to drop, with every kept user's votes moved along with the
// questions, and the users in name order.
//
// Records are matched by identity, not by position alone, so that whatever the door wrote
// since the loading passes is kept:
//   - a user Task 1 marked is dropped only while its position still holds the same name;
//   - a question Task 3 moved is dropped only while its position still holds the same question
//     (the same start day and creator: its creator may have edited the subject or the text)
//     with the answers and counts of its report: a question that gained a vote since stays, and
//     is reported again the next night;
//   - a record whose Deleted is non-zero is dropped;
//   - records appended since loading are kept: the next night judges them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "maintenance/maintenance_journal.h"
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

struct PackPlan {
  std::vector<UserVoteRecord> users;         // KVOT1.DAT after packing, in name order
  std::vector<QuestionRecord> questions;     // KVOT2.DAT after packing, in file order
  std::vector<std::uint32_t> dropped_users;  // positions in the file as read again
  QuestionSet dropped_questions;             // positions in the file as read again
  QuestionPositions positions{};             // where each question read again moves to
  // For each user read again, where its record is after packing (from 1), 0 when dropped.
  std::vector<std::uint16_t> user_positions;
};

// The plan for the files as read again.  Requires at most 1000 users and 30 questions (the
// caller checks the tables' limits first).
PackPlan PlanPack(const std::vector<UserVoteRecord>& users_now,
                  const std::vector<QuestionRecord>& questions_now,
                  const std::vector<PurgedUser>& purged, const std::vector<MovedQuestion>& moved);

// The pack image of `plan` for the files as read: both contents, and where each record goes.
PackImage ImageOfPlan(const PackPlan& plan, std::vector<std::uint8_t> users_before,
                      std::vector<std::uint8_t> questions_before);

// Where each of `before` is in `after` (from 1; 0 for a record not there), for records that
// `after` holds unchanged or with their votes moved by `positions`, in any order: of equal
// records, the earlier one in `before` is matched with the earlier one in `after`.  False when
// a record of `after` is none of `before`'s.
bool MatchUsers(const std::vector<UserVoteRecord>& before, const std::vector<UserVoteRecord>& after,
                const QuestionPositions& positions, std::vector<std::uint16_t>* map);

// The maps of a pack image that carries none (a journal of the first layout), worked out from
// its records: the questions kept are those of `questions` in order, and each user kept is a
// user read with its votes moved.  False when the records after cannot have come from those
// before by a pack.
bool WorkOutMaps(PackImage* image);

}  // namespace kvot
