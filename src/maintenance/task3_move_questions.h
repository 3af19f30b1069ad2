// Task 3 of the maintenance run: moving expired questions out of the question file, posting a
// report of each to the sysop in the configured message base.
#pragma once

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

// Marks every question of `state.questions` whose running time is over and whose report was
// posted (or that needs no report, with no message base configured).  A question whose report
// could not be posted stays unmarked, so that the next run tries again.
void MoveExpiredQuestions(RunContext& run, RunState& state);

}  // namespace kvot
