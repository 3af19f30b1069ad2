// Task 1 of the maintenance run: purging door users missing from the BBS.
//
// Loads KVOT1.DAT into the run's UserTable in one locked pass, reads USERSIDX.BBS, marks
// (Deleted = 1) every door user whose name checksum the index does not hold, notes each one by
// position and name in the run state, and sorts the table by name; Task 4 then leaves the
// noted users out of the file.
//
// Ends the run with exit code 4 when USERSIDX.BBS cannot be opened, 5 when KVOT1.DAT cannot be
// opened or holds no records, 3 when its lock is not obtained, run-time error 201 for more than
// 1000 records and a run-time I/O error when a file cannot be read.
#pragma once

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

void PurgeMissingUsers(RunContext& run, RunState& state);

}  // namespace kvot
