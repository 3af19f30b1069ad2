// Task 4 of the maintenance run: packing the door's data files, as one short transaction over
// both files.
//
// Both files are locked together (never waiting while one lock is held), read again whole, and
// packed by the plan of maintenance/pack_plan.h: only what this run decided to drop goes,
// matched by identity, and everything the door wrote since the loading passes stays.  The files
// as read are kept as KVOT1.BAK and KVOT2.BAK; the new contents of both files are written to
// the journal and flushed; then both files are
// rewritten in place from their first record, cut after their last record and flushed, and the
// journal is removed; then both locks are released.  A stop at any instant so leaves both
// files as they were or as packed: the next run finishes an interrupted pack from the journal
// before anything else (FinishInterruptedPack).
//
// KVOT1.DAT afterwards holds the live door users in name order, KVOT2.DAT the live questions in
// their old relative order, and every kept user's votes have moved with the questions.
//
// Ends the run with 255 when the break key is pressed while it waits for the locks, 3 when a
// lock is not obtained or not released, run-time error 201 when a file read again holds more
// than 1000 users or 30 questions (nothing is written then), and a run-time I/O error when a
// file cannot be read or written.
#pragma once

#include <string>

#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

void PackDataFiles(RunContext& run, RunState& state);

// Run before Task 1: when the journal holds a complete pack, both files are locked, given the
// packed contents again and flushed, and the journal is removed (with a log line).  Otherwise
// the questions the journal names as posted go to `state.posted_before`, those it names as
// being posted to `state.pending_before`, and a torn last entry is cut off.
void FinishInterruptedPack(RunContext& run, RunState& state);

// DataPath + the journal's name.
std::string JournalPath(const ConfigRecord& config);

// The previous generation of the data files, kept in DataPath by every pack step that writes:
// copied back, they undo one night's pack.
inline constexpr const char* kUserBackupFileName = "KVOT1.BAK";
inline constexpr const char* kQuestionBackupFileName = "KVOT2.BAK";

}  // namespace kvot
