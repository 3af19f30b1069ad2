// Task 2 of the maintenance run: the mandatory-voting flags.
//
// Loads KVOT2.DAT into the run's QuestionTable (it stays open and locked in the run state until
// Task 4 has written it) and collects the live mandatory questions.  When there are any, every
// USERS.BBS record is rewritten in place under its lock, gaining the configured MandatoryFlags
// when the BBS user has no door record or has not voted on one of those questions.  No flag is
// ever cleared, and every byte of a record other than a flag that is newly set stays as it was.
//
// Ends the run with exit code 4 when USERS.BBS cannot be opened, 3 when a lock is not obtained
// or not released, run-time error 201 for more than 30 questions, and a run-time I/O error when
// KVOT2.DAT cannot be opened or a file cannot be read or written.
#pragma once

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"
#include "maintenance/sorted_users.h"

namespace kvot {

void SetMandatoryVotingFlags(RunContext& run, RunState& state);

// MandatorySet: the positions of questions 1 .. QuestionCount with Mandatory != 0 and
// Deleted = 0.
QuestionSet MandatoryQuestions(const QuestionTable& questions);

}  // namespace kvot
