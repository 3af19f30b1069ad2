// `ztk --undo`: the way back after a bad night.  The last backup pair (maintenance/backup_files.h)
// is copied back into KVOT1.DAT and KVOT2.DAT, every byte, under the locks the pack step takes
// (the door waits meanwhile), and through the names the data files have on disk (a file that is
// Kvot1.Dat stays Kvot1.Dat; no second file is made).  The run lock keeps a night away.
//
// Nothing is changed, and the run ends with a line and its exit code, when:
//   - a journal is left (KVOTZTK.JNL): a stopped run must be recovered first (`ztk --recover`),
//     exit code 22;
//   - there is no pair record (KVOTBAK.PAR), so no pair to restore, exit code 20;
//   - the backups do not match the pair record: they are not one night's pair, exit code 21.
// The locks are waited for as the run waits for them (exit code 3 when they stay held, 255 on
// the break key).
//
// The copy is journaled, so that a stop at any instant, a power cut included, leaves both files
// as they were or both restored: an UNDO entry naming the pair is flushed first, both files are
// written and flushed, DONE is flushed and the journal removed.  A stop in between leaves the
// journal, whose recovery copies the pair back again (FinishStoppedUndo).  A write that fails
// puts back what the files held before the locks go.
//
// The pair's record names the questions whose reports its night posted: the next night moves
// such a question, while its report would be the same line for line, without posting again
// (maintenance/task3_move_questions.h), and reports one that gained votes since.
// A dry run (`ztk --undo -n`) tells what would be restored, and changes nothing.
#pragma once

#include <memory>

#include "maintenance/backup_files.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/run_context.h"
#include "maintenance/run_lock.h"

namespace kvot {

// What the undo found, with both data files locked until Tell or Apply ends the pass: the pair
// to restore.
struct UndoPlan {
  BackupPair pair;
  std::unique_ptr<DataFilesPass> pass;
};

// Steps 1 to 3: the run lock, the refusals, and both files locked.
UndoPlan PlanUndo(RunContext& run, RunLock& run_lock);
// A dry run's end: what would be restored, the locks released.
void Tell(RunContext& run, UndoPlan& plan);
// The run's end: the journaled copy, the locks released, the log and standard output told.
void Apply(RunContext& run, UndoPlan& plan);
// The whole of `ztk --undo`, after the configuration is loaded.
void UndoLastNight(RunContext& run, RunLock& run_lock);

// The recovery of an undo that was stopped before its DONE: the pair `undo` names is copied
// back again into both files, under their locks, and the journal removed.  False, with nothing
// changed, when the backups are no longer that pair (the journal is then set aside).
bool FinishStoppedUndo(RunContext& run, const UndoEntry& undo);

}  // namespace kvot
