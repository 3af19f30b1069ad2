// Task 4: both data files are packed in one short transaction.
//
//   1. title line (log and screen);
//   2. KVOT1.DAT and KVOT2.DAT are opened and locked together (exit code 3, or 255 on the
//      break key while waiting);
//   3. both are read again whole (error 201 past the tables' limits) and the plan made; a dry
//      run tells the plan, releases the locks and ends the task here;
//   4. when the plan changes no record and neither file has bytes past its last whole record,
//      the locks go, a journal left by Task 3 goes and nothing else is written;
//   5. otherwise both files, every byte as found, become the new backup pair (unless the run
//      found a journal it could not wholly read, or an earlier run set one aside since the
//      backups were written: then the pair of the last sound night stays): the locks go while
//      the pair is written (a journal the pack needs is made with its temporaries, so that the
//      pair's flush of the directory covers its name), then both files are locked and read
//      again as in steps 2 and 3; files the door changed in between get a new plan and a new
//      pair (made under the locks once the door has changed them twice);
//   6. both files are written by the journaled step (its PACK entry and both files flushed
//      under the locks), or, when no record changes, only cut after their last whole records;
//   7. both locks are released (exit code 3) and the files closed; then DONE is flushed and the
//      journal removed (or the cut files flushed).
// Termination signals are held back from step 4 to step 7, so that only a kill or a crash can
// stop the write in the middle; the journal covers those.
#include "maintenance/task4_pack_files.h"

#include <memory>
#include <optional>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/pack_plan.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/held_signals.h"
#include "platform/text_format.h"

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

// How often the pair is made outside the locks before it is made under them: the door would
// have to change a file each time the pair is written.
constexpr int kPairAttemptsOutsideTheLocks = 2;

// Both files as the pass found them, every byte, and their permission bits: what a pair is made
// of.
struct FoundFiles {
  struct Bytes {
    std::vector<std::uint8_t> users;
    std::vector<std::uint8_t> questions;
    bool operator==(const Bytes&) const = default;
  };
  Bytes bytes;
  std::uint32_t users_mode = 0;
  std::uint32_t questions_mode = 0;
};

FoundFiles FilesAsFound(DataFiles& files) {
  FoundFiles found;
  found.bytes.users = FileBytes(files.users);
  found.bytes.questions = FileBytes(files.questions);
  CheckIo(files.users.file().Mode(&found.users_mode));
  CheckIo(files.questions.file().Mode(&found.questions_mode));
  return found;
}

// Both files locked together and read again, and the plan made for what they hold.
void LockAndPlan(RunContext& run, RunState& state, PackStep& step) {
  step.pass = std::make_unique<DataFilesPass>(run);
  DataFilesPass& pass = *step.pass;
  step.plan = PlanPack(DecodeRecords<UserVoteRecord>(pass.users),
                       DecodeRecords<QuestionRecord>(pass.questions), state.purged, state.moved);
  step.image = ImageOfPlan(step.plan, std::move(pass.users), std::move(pass.questions));
}

// Nothing to drop, to sort or to cut.
bool WritesNothing(PackStep& step) {
  return step.image.Unchanged() && !HasIncompleteTails(step.pass->files());
}

}  // namespace

PackStep PlanDataFilesPack(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 4.     Packing Data Files.");
  PackStep step;
  LockAndPlan(run, state, step);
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
  const HeldBackSignals held_back;
  const std::string journal_path = JournalPath(run.config());
  JournalWriter journal(run.files(), journal_path);
  const auto open_journal = [&] {
    if (journal.is_open()) return;
    CheckIo(journal.Open(kWholeJournal, DataFileMode(run.files(), run.config())));
    if (journal.removed_other()) TellLinkRemoved(run, kJournalFileName);
  };
  // The pair is made while the door may work on the files, so that no node waits for its
  // flushes: the locks go, the pair is made of the files as read, and the files are locked and
  // read again.  When the door changed them in between, the plan is made again from what they
  // hold now, and so is the pair: under the locks once the door has changed them twice.
  bool pair_made =
      state.keep_backups || (!WritesNothing(step) && BackupsHeldForSetAsideJournal(run));
  // The files as this attempt read them: read once, and again only after the locks were taken
  // anew.
  std::optional<FoundFiles> read_again;
  for (int attempt = 1; !pair_made && !WritesNothing(step); ++attempt) {
    const FoundFiles found = read_again ? *std::move(read_again) : FilesAsFound(step.pass->files());
    if (attempt == kPairAttemptsOutsideTheLocks + 1) {
      WriteBackupPair(run, found.bytes.users, found.bytes.questions, found.users_mode,
                      found.questions_mode, state.reported);
      break;
    }
    step.pass->Release();
    // A journal the pack needs is made with the pair's temporaries, so that the pair's flush of
    // the directory puts its name on disk too: it must be there before either file is written.
    const bool packs = !step.image.Unchanged();
    WriteBackupPair(run, found.bytes.users, found.bytes.questions, found.users_mode,
                    found.questions_mode, state.reported, [&] {
                      if (packs) open_journal();
                    });
    if (journal.is_open()) journal.NameFlushed();
    LockAndPlan(run, state, step);
    read_again = FilesAsFound(step.pass->files());
    pair_made = read_again->bytes == found.bytes;
  }
  if (WritesNothing(step)) {
    // Nothing to drop, to sort or to cut: the files stay as they are, and so do their times
    // and the backups.  A journal left is of postings whose questions stay: it goes, and they
    // are reported again.
    step.pass->Release();
    if (journal.is_open()) CheckIo(journal.Close());
    CheckIo(RemoveJournal(run.files(), journal_path));
    return;
  }
  if (step.image.Unchanged()) {
    // The records stay as they are; only the incomplete ones at the ends are cut off.
    CutIncompleteTails(step.pass->files());
    step.pass->Release(/*flush=*/true);
    if (journal.is_open()) CheckIo(journal.Close());
    CheckIo(RemoveJournal(run.files(), journal_path));
    return;
  }
  open_journal();
  CommitPack(step.pass->files(), step.image, journal, journal_path);
  step.pass->Release();
  FinishCommit(journal, journal_path);
}

}  // namespace kvot
