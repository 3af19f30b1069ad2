// Task 1 of the maintenance run: purging door users missing from the BBS.
//
// Loads KVOT1.DAT into the run's UserTable in one locked pass, reads USERSIDX.BBS, marks
// (Deleted = 1) every door user whose name checksum the index does not hold, notes each one by
// position and name in the run state, and sorts the table by name; Task 4 then leaves the
// noted users out of the file.  A dry run marks and notes them too, so that its pack step tells
// what it would drop, and tells them.
//
// Ends the run with exit code 4 when USERSIDX.BBS cannot be opened, 5 when KVOT1.DAT cannot be
// opened or holds no records, 3 when its lock is not obtained, run-time error 201 for more than
// 1000 records and a run-time I/O error when a file cannot be read.
#pragma once

#include <cstdint>
#include <vector>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

// What Task 1 decided: the door users whose names the BBS's index does not hold, by their
// positions in the table as loaded, and the size of the index.  No file stays open.
struct PurgePlan {
  std::vector<PurgedUser> missing;  // in table order
  std::uint32_t index_records = 0;  // records of USERSIDX.BBS (0 when it is not read)
  bool empty_index = false;         // it was read and holds none: nobody is purged
};

// Steps 1 to 4: the title line, KVOT1.DAT loaded into `state.users` in one locked pass, and
// the plan made from USERSIDX.BBS.
PurgePlan PlanUserPurge(RunContext& run, RunState& state);
// A dry run's end of the task: the users it would purge told; then as Apply, with the counts
// told.
void Tell(RunContext& run, RunState& state, PurgePlan& plan);
// The run's end of the task: the plan's users marked (Deleted = 1) and noted in `state.purged`,
// the table sorted by name, the counts shown and logged.
void Apply(RunContext& run, RunState& state, PurgePlan& plan);

}  // namespace kvot
