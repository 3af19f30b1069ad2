// Task 4: both data files are packed in one short transaction.
//
//   1. title line (log and screen);
//   2. KVOT1.DAT and KVOT2.DAT are opened and locked together (exit code 3, or 255 on the
//      break key while waiting);
//   3. both are read again whole (error 201 past the tables' limits) and the plan made; a dry
//      run tells the plan, releases the locks and ends the task here;
//   4. when the plan changes no record and neither file has bytes past its last whole record,
//      a journal left by Task 3 goes and nothing else is written;
//   5. otherwise both files, every byte as found, become the new backup pair (unless the run
//      found a journal it could not wholly read, or an earlier run set one aside since the
//      backups were written: then the pair of the last sound night stays), and both files are
//      written by the journaled step, or, when no record changes, only cut after their last
//      whole records;
//   6. both locks are released (exit code 3) and the files closed.
// Termination signals are held back from step 4 to step 6, so that only a kill or a crash can
// stop the write in the middle; the journal covers those.
#include "maintenance/task4_pack_files.h"

#include <memory>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/pack_plan.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/held_signals.h"

namespace kvot {
namespace {

// What a dry run tells of the pack step: the records it would drop, the votes that would move.
void TellPlan(RunContext& run, const PackPlan& plan, const PackImage& image, bool keeps_backups,
              bool cuts_tails) {
  const auto users = DecodeRecords<UserVoteRecord>(image.users_before);
  const auto questions = DecodeRecords<QuestionRecord>(image.questions_before);
  for (std::uint32_t position : plan.dropped_users) {
    TellWould(run, "would drop door user \"" + users[position - 1].UserName() + "\" (record " +
                       Decimal(position) + " of KVOT1.DAT)");
  }
  std::string moves;
  for (std::size_t q = 1; q <= questions.size(); ++q) {
    if (plan.dropped_questions.test(q)) {
      TellWould(run, "would drop question \"" + questions[q - 1].Subject() + "\" (record " +
                         Decimal(static_cast<long long>(q)) + " of KVOT2.DAT)");
    } else if (plan.positions[q] != static_cast<int>(q)) {
      moves += (moves.empty() ? "" : ", ") + Decimal(static_cast<long long>(q)) + " to " +
               Decimal(plan.positions[q]);
    }
  }
  if (!moves.empty()) TellWould(run, "votes would move from question position " + moves);
  if (image.Unchanged() && !cuts_tails) {
    TellWould(run, "the data files would stay as they are");
  } else if (image.Unchanged()) {
    TellWould(run, std::string("the incomplete records at the ends of the data files would be cut "
                               "off; ") +
                       (keeps_backups ? "KVOT1.BAK and KVOT2.BAK would stay as they are"
                                      : "the files before would be kept as KVOT1.BAK and "
                                        "KVOT2.BAK"));
  } else {
    TellWould(run, "KVOT1.DAT would hold " + Decimal(static_cast<long long>(plan.users.size())) +
                       " users and KVOT2.DAT " +
                       Decimal(static_cast<long long>(plan.questions.size())) + " questions;");
    TellWould(run, keeps_backups ? "KVOT1.BAK and KVOT2.BAK would stay as they are"
                                 : "the files before would be kept as KVOT1.BAK and KVOT2.BAK");
  }
}

}  // namespace

PackStep PlanDataFilesPack(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 4.     Packing Data Files.");

  PackStep step;
  step.pass = std::make_unique<DataFilesPass>(run);
  DataFilesPass& pass = *step.pass;
  step.plan = PlanPack(DecodeRecords<UserVoteRecord>(pass.users),
                       DecodeRecords<QuestionRecord>(pass.questions), state.purged, state.moved);
  step.image = ImageOfPlan(step.plan, std::move(pass.users), std::move(pass.questions));
  return step;
}

void Tell(RunContext& run, RunState& state, PackStep& step) {
  // The first file the pack step would make: where that fails, the run would end there.
  const bool cuts_tails = HasIncompleteTails(step.pass->files());
  const bool keeps_backups = state.keep_backups || ((!step.image.Unchanged() || cuts_tails) &&
                                                    BackupsHeldForSetAsideJournal(run));
  if (!step.image.Unchanged() || (cuts_tails && !keeps_backups)) {
    run.ForeseeWrite(keeps_backups
                         ? JournalPath(run.config())
                         : BackupTemporaryPath(run.config().DataPath() + kUserBackupFileName));
  }
  TellPlan(run, step.plan, step.image, keeps_backups, cuts_tails);
  step.pass->Release();
}

void Apply(RunContext& run, RunState& state, PackStep& step) {
  DataFilesPass& pass = *step.pass;
  const PackImage& image = step.image;
  const HeldBackSignals held_back;
  const std::string journal_path = JournalPath(run.config());
  const bool cuts_tails = HasIncompleteTails(pass.files());
  if (image.Unchanged() && !cuts_tails) {
    // Nothing to drop, to sort or to cut: the files stay as they are, and so do their times
    // and the backups.  A journal left is of postings whose questions stay: it goes, and they
    // are reported again.
    CheckIo(RemoveJournal(journal_path));
    pass.Release();
    return;
  }
  if (!state.keep_backups && !BackupsHeldForSetAsideJournal(run)) {
    std::uint32_t users_mode = 0;
    std::uint32_t questions_mode = 0;
    CheckIo(pass.files().users.file().Mode(&users_mode));
    CheckIo(pass.files().questions.file().Mode(&questions_mode));
    WriteBackupPair(run, FileBytes(pass.files().users), FileBytes(pass.files().questions),
                    users_mode, questions_mode, state.reported);
  }
  if (image.Unchanged()) {
    // The records stay as they are; only the incomplete ones at the ends are cut off.
    CutIncompleteTails(pass.files());
    CheckIo(RemoveJournal(journal_path));
    pass.Release();
    return;
  }
  JournalWriter journal(journal_path);
  CheckIo(journal.Open(kWholeJournal, DataFileMode(run.config())));
  if (journal.removed_other()) TellLinkRemoved(run, kJournalFileName);
  CommitPack(pass.files(), image, journal, journal_path);
  pass.Release();
}

}  // namespace kvot
