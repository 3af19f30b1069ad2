// Task 4 of the maintenance run: packing the door's data files.
//
// Writes both tables back through the handles that Tasks 1 and 2 hold, from the first record,
// leaving out every record marked for removal, cuts each file after its last record and then
// releases its lock (the region that was locked) and closes it.  KVOT1.DAT afterwards holds the
// live door users in name order, KVOT2.DAT the live questions in their old relative order.
//
// As KVOT2.DAT closes up, each kept user's Votes move with the questions: the byte of a kept
// question moves to that question's new position, bytes of removed questions are dropped and
// positions past the new number of questions become 0, so every vote keeps pointing at the
// question it was cast on.
//
// Ends the run with exit code 3 when a lock is not released and a run-time I/O error when a
// write or cut fails (the records written before the failure stay in the file).
#pragma once

#include <array>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

void PackDataFiles(RunContext& run, RunState& state);

// The position each question 1 .. 30 of the table has after packing (0 for a removed question
// and for positions past QuestionCount); index 0 is unused.
using QuestionPositions = std::array<int, QuestionTable::kPositions + 1>;
QuestionPositions PositionsAfterPacking(const QuestionTable& questions);

// The user's record with its Votes moved to the questions' new positions.
UserVoteRecord RemapVotes(const UserVoteRecord& user, const QuestionPositions& positions);

}  // namespace kvot
