// Task 1 of the maintenance run: purging door users missing from the BBS.
//
// Loads KVOT1.DAT into the run's UserTable, sorts it by name, reads USERSIDX.BBS and marks
// (Deleted = 1) every door user whose name checksum the index does not hold; Task 4 then leaves
// the marked users out of the file.  KVOT1.DAT stays open and locked in the run state until
// Task 4 has written it.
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
