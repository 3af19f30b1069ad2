// Task 4 of the maintenance run: packing the door's data files, as one short transaction over
// both files.
//
// Both files are locked together (never waiting while one lock is held), read again whole, and
// packed by the plan of maintenance/pack_plan.h: only what this run decided to drop goes,
// matched by identity, and everything the door wrote since the loading passes stays.  The files
// as read, every byte, become the backup pair (maintenance/backup_files.h), written while the
// door may work (the files are then locked and read again, and must be as the pair holds them),
// and both files are then written by the journaled step of maintenance/pack_commit.h, which a
// stop at any instant leaves undone or done and a failed write undoes before the locks go.
// Under the locks of the write, only the flushes of its PACK entry and of both files.  A file
// with bytes past its last whole record is cut there, also when no record changes, and the
// pair is made first.
//
// KVOT1.DAT afterwards holds the live door users in name order, KVOT2.DAT the live questions in
// their old relative order, and every kept user's votes have moved with the questions.
//
// The break key does not stop the step: the run ends with 255 once it is done.  Ends the run
// with 255 when the break key is pressed while it waits for the locks, 3 when a lock is not
// obtained or not released, run-time error 201 when a file read again holds more than 1000
// users or 30 questions (nothing is written then), and a run-time I/O error when a file cannot
// be read or written.
#pragma once

#include <memory>

#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/pack_plan.h"
#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

// What the pack step decided, with both files still locked: the plan for the files as read
// again, and the images it makes of them.  Tell or Apply ends the pass.
struct PackStep {
  std::unique_ptr<DataFilesPass> pass;
  PackPlan plan;
  PackImage image;
};

// The title line; both files locked together and read again, and the plan made.
PackStep PlanDataFilesPack(RunContext& run, RunState& state);
// A dry run's end of the step: the records it would drop and the votes that would move.
void Tell(RunContext& run, RunState& state, PackStep& step);
// The run's end of the step: the backups, then the journaled write of both files.  `step` may
// be planned again (the door changed the files while the backups were written).
void Apply(RunContext& run, RunState& state, PackStep& step);

}  // namespace kvot
