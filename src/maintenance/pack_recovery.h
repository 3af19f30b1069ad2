// The recovery of a run that was stopped (a kill, a crash, a power cut, a failure that could not
// be undone) while it posted reports or packed the data files.  It runs before Task 1, and
// alone under `ztk --recover`, which a machine runs at boot before the BBS starts, so that the
// door never sees half-packed files.
//
// The journal (maintenance/maintenance_journal.h) decides, never its age or its name:
//
//   journal                               what the recovery does
//   none                                  nothing
//   a link, or not a file of its own      removed without being followed; a log line
//   postings only                         kept for Task 3; a torn last entry is cut off
//   PACK and DONE                         removed: the files are on disk as packed, or have been
//                                         restored from the backups since, and stay as they are
//   PACK, both files untouched            the PACK entry goes; the postings stay for Task 3,
//                                         whose questions this run's own pack step then packs
//   PACK, a file packed or half written   the pack is finished (maintenance/recovery_plan.h):
//                                         both files get the pack's result with everything the
//                                         door wrote since the stop, by the journaled step of
//                                         maintenance/pack_commit.h; the backups stay; a log line
//   UNDO and DONE                         removed: the files hold the restored backups
//   UNDO alone                            the undo is made again (maintenance/undo_night.h):
//                                         both files get the backup pair; a log line; set aside
//                                         when the backups are no longer the pair it names
//
// A journal torn while an entry was being appended (the entry's first bytes, or its whole length
// with sectors of zeros, a header cut short included) has its torn tail cut off.  The backup
// pair stays for that night when a PACK entry comes before the torn one; a torn entry with no
// PACK before it left the files as the stopped night found them, and the night makes a new pair.
// A PACK entry that a finishing run wrote is read first; when it was never begun on the files,
// the one before it decides.
//
// No stop leaves any other journal, and none is ever applied or taken for none: a header that is
// not one, a damaged entry with a whole one after it, a layout this program does not know, a
// PACK that fits neither file, or DONE over files that the reading finds half written (DONE
// follows the flushes of both).  Such a journal is set aside as KVOTZTK.BAD, made newer than any
// backup, with a log line that says why, and the run ends with exit code 10 before it writes
// anything else: the sysop compares the data files with the backups (`ztk --undo` puts the
// backups back).  While KVOTZTK.BAD is newer than they are, no night replaces the backups
// (maintenance/backup_files.h).
#pragma once

#include <cstdint>
#include <memory>

#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/recovery_plan.h"
#include "maintenance/run_context.h"
#include "maintenance/run_state.h"

namespace kvot {

// What the recovery decided from the journal and, when it holds a pack, from both data files,
// which then stay locked until Tell or Apply ends the pass.
struct RecoveryStep {
  enum class Action {
    kNothing,         // no journal
    kRemoveLink,      // a link, or another file, at the journal's name
    kSetAside,        // a journal that no stop leaves: `set_aside` says why
    kKeepPostings,    // the journal's first `kept` bytes stay, for Task 3
    kRemoveFinished,  // PACK and DONE
    kFinishPack,      // the pack is finished by `plan` in the locked files
    kFinishUndo,      // an undo stopped before DONE: the backup pair is copied back again
  };
  // Why a journal is set aside.
  enum class SetAside {
    kNoHeader,
    kDamaged,
    kLaterLayout,
    kDoesNotFit,
    kDoneOverHalfWritten,
    kUndoOfAnotherPair,
  };
  Action action = Action::kNothing;
  SetAside set_aside = SetAside::kDamaged;  // kSetAside
  JournalContents contents;
  std::uint64_t kept = 0;               // kKeepPostings, kFinishPack: the journal's bytes that stay
  bool pack_untouched = false;          // kKeepPostings: a pack was begun, but wrote nothing
  RecoveryPlan plan;                    // kFinishPack
  std::unique_ptr<DataFilesPass> pass;  // kFinishPack: both files, locked
};

// Reads the journal, and both data files when it holds a pack, and decides; the postings it
// leaves for this run, and whether the backups stay, go to `state`.
RecoveryStep PlanRecoveryStep(RunContext& run, RunState& state);
// A dry run's end of the step: what it would do; nothing is changed.  A journal that would be
// set aside ends the dry run as it ends the run.
void Tell(RunContext& run, RunState& state, RecoveryStep& step);
// Finishes or sets aside what a stopped run began; a journal set aside ends the run with 10.
void Apply(RunContext& run, RunState& state, RecoveryStep& step);

}  // namespace kvot
