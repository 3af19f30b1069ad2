// Task 3 of the maintenance run: moving expired questions out of the question file, posting a
// report of each to the sysop in the configured message base.
#pragma once

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

// Marks every question of `state.questions` whose running time is over and whose report was
// posted (or that needs no report, with no message base configured), and notes it in
// `state.moved`, as read again under its lock and reported, for the pack step.  A question whose
// report could not be posted stays, so that the next run tries again.  Each posting is recorded
// in the journal as soon as it is saved; a question an interrupted run had posted already is
// moved without a second report while its answers and counts are those reported, and reported
// again when they are not.  The break key ends the run (255) after the posting in progress.
void MoveExpiredQuestions(RunContext& run, RunState& state);

}  // namespace kvot
