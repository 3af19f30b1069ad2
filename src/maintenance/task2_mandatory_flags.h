// Task 2 of the maintenance run: the mandatory-voting flags.
//
// Loads KVOT2.DAT into the run's QuestionTable in one locked pass and collects the live
// mandatory questions.  When there are any, USERS.BBS is read in one pass under a lock over
// the whole file, and every record whose user has no door record or has not voted on one of
// those questions gains the configured MandatoryFlags; only the records that gained a flag are
// written back.  No flag is ever cleared, and every byte of a record other than a flag that is
// newly set stays as it was.
//
// Ends the run with exit code 4 when USERS.BBS cannot be opened, 3 when a lock is not obtained
// or not released, 255 when the break key ends the waiting for one, run-time error 201 for more
// than 30 questions, and a run-time I/O error when KVOT2.DAT cannot be opened or a file cannot be
// read or written.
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
