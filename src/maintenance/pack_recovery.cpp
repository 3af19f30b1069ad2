#include "maintenance/pack_recovery.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_commit.h"
#include "maintenance/pack_plan.h"
#include "maintenance/pass_lock.h"
#include "maintenance/recovery_plan.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "maintenance/undo_night.h"
#include "platform/dos_error.h"
#include "platform/held_signals.h"
#include "shared/range_check.h"

namespace kvot {
namespace {

// What the PACK entries make of the files now: the plan of the latest one that was begun on
// them, its level (how many entries are kept), or nothing when one does not fit.
struct PackReading {
  std::optional<RecoveryPlan> plan;
  std::size_t level = 0;  // 0: no pack was begun on the files
};

PackReading ReadAgainstPacks(const JournalContents& contents,
                             const std::vector<UserVoteRecord>& users_now,
                             const std::vector<QuestionRecord>& questions_now) {
  PackReading reading;
  for (std::size_t level = contents.packs.size(); level > 0; --level) {
    PackImage image = contents.packs[level - 1].image;
    if (!image.HasMaps() && !WorkOutMaps(&image)) return reading;
    RecoveryPlan plan = PlanRecovery(image, users_now, questions_now);
    if (!plan.Explained()) return reading;
    if (!plan.Untouched()) {
      reading.level = level;
      reading.plan = std::move(plan);
      return reading;
    }
  }
  reading.plan = RecoveryPlan{};  // every pack was stopped before it wrote
  return reading;
}

// Finishes the stopped pack by `plan` in the files `pass` holds locked, and ends the pass;
// `kept` is the journal's length that stays below the finishing write's own PACK entry.
void FinishPack(RunContext& run, DataFilesPass& pass, const RecoveryPlan& plan,
                std::uint64_t kept) {
  DataFiles& files = pass.files();
  std::vector<std::uint8_t> users_now = std::move(pass.users);
  std::vector<std::uint8_t> questions_now = std::move(pass.questions);
  CheckRange(plan.users.size(), 0, UserTable::kPositions);
  CheckRange(plan.questions.size(), 0, QuestionTable::kPositions);
  PackImage image;
  image.users = EncodeRecords(plan.users);
  image.questions = EncodeRecords(plan.questions);
  image.users_before = std::move(users_now);
  image.questions_before = std::move(questions_now);
  image.user_map = plan.user_map;
  image.question_map = plan.question_map;
  const std::string path = JournalPath(run.config());
  const HeldBackSignals held_back;
  LogAndShow(run, "-----Finishing the packing of the data files that an earlier run began.");
  if (image.Unchanged()) {
    // Everything is written: it only has to be on disk before the journal goes.
    CutIncompleteTails(files);
    pass.Release(/*flush=*/true);
    CheckIo(RemoveJournal(path));
    return;
  }
  JournalWriter journal(path);
  CheckIo(journal.Open(kept, DataFileMode(run.config())));
  CommitPack(files, image, journal, path);
  pass.Release();
  FinishCommit(journal, path);
}

}  // namespace

RecoveryStep PlanRecoveryStep(RunContext& run, RunState& state) {
  RecoveryStep step;
  const std::string path = JournalPath(run.config());
  const NameKind kind = KindOfName(path);
  if (kind == NameKind::kMissing) return step;
  const int read =
      kind == NameKind::kOrdinaryFile ? ReadJournal(path, &step.contents) : dos::kAccessDenied;
  if (read == dos::kAccessDenied) {
    // Someone put a link, or another file's name, where the journal goes.
    step.action = RecoveryStep::Action::kRemoveLink;
    return step;
  }
  CheckIo(read);
  const JournalContents& contents = step.contents;
  if (contents.unknown_version || contents.damaged) {
    step.action = RecoveryStep::Action::kSetAside;
    state.keep_backups = true;
    return step;
  }
  if (contents.undo) {
    BackupPair pair;
    CheckIo(ReadBackupPair(run.config().DataPath(), &pair));
    const bool same_pair = pair.state == BackupPair::State::kWhole &&
                           pair.record.users_length == contents.undo->users_length &&
                           pair.record.users_crc == contents.undo->users_crc &&
                           pair.record.questions_length == contents.undo->questions_length &&
                           pair.record.questions_crc == contents.undo->questions_crc;
    if (contents.undo_done) {
      step.action = RecoveryStep::Action::kRemoveFinished;
    } else if (same_pair) {
      step.action = RecoveryStep::Action::kFinishUndo;
    } else {
      step.action = RecoveryStep::Action::kSetAside;
      state.keep_backups = true;
    }
    return step;
  }
  // A torn entry after a PACK entry may have been a finishing pack's: the files may not be a
  // sound night's.  With no PACK before it, the files are as the stopped night found them (its
  // pack step appends PACK only after the backup pair is made, and writes the files only after
  // that), and this night makes a pair as usual.
  if (contents.sound_length < contents.file_length && !contents.packs.empty()) {
    state.keep_backups = true;
  }
  const auto keep_postings = [&](std::uint64_t length) {
    step.action = RecoveryStep::Action::kKeepPostings;
    step.kept = length;
    state.posted_before = contents.posted;
    state.pending_before = contents.pending;
  };
  if (contents.packs.empty()) {
    keep_postings(contents.sound_length);
    return step;
  }
  if (contents.pack_done) {
    step.action = RecoveryStep::Action::kRemoveFinished;
    return step;
  }

  step.pass = std::make_unique<DataFilesPass>(run);
  PackReading reading = ReadAgainstPacks(contents, DecodeRecords<UserVoteRecord>(step.pass->users),
                                         DecodeRecords<QuestionRecord>(step.pass->questions));
  if (!reading.plan) {
    step.pass->Release();
    step.pass.reset();
    step.action = RecoveryStep::Action::kSetAside;
    state.keep_backups = true;
    return step;
  }
  if (reading.level == 0) {
    // Stopped before either file was touched: what the door wrote since stays, and this run's
    // own pack step packs it.
    step.pass->Release();
    step.pass.reset();
    keep_postings(contents.packs.front().offset);
    step.pack_untouched = true;
    return step;
  }
  step.action = RecoveryStep::Action::kFinishPack;
  step.plan = std::move(*reading.plan);
  step.kept = reading.level < contents.packs.size() ? contents.packs[reading.level].offset
                                                    : contents.sound_length;
  return step;
}

void Tell(RunContext& run, RunState&, RecoveryStep& step) {
  switch (step.action) {
    case RecoveryStep::Action::kNothing:
      return;
    case RecoveryStep::Action::kRemoveLink:
      TellWould(run, std::string("would remove ") + kJournalFileName +
                         ", which is a link, without following it");
      return;
    case RecoveryStep::Action::kSetAside:
      TellWould(run, std::string("would set ") + kJournalFileName + " aside as " +
                         kSetAsideJournalFileName + ": it does not fit the data files");
      return;
    case RecoveryStep::Action::kKeepPostings:
      if (step.pack_untouched) {
        TellWould(run, "would drop the pack an earlier run began before it wrote");
      }
      return;
    case RecoveryStep::Action::kRemoveFinished:
      TellWould(run, "would remove the journal of a pack an earlier run finished");
      return;
    case RecoveryStep::Action::kFinishUndo:
      TellWould(run,
                "would first finish restoring the data files from the backups, as an earlier "
                "ztk --undo began; what follows is worked out from the files restored");
      return;
    case RecoveryStep::Action::kFinishPack:
      TellWould(run,
                "would first finish the packing of the data files that an earlier run "
                "began; what follows is worked out from the files as they are now");
      step.pass->Release();
      return;
  }
}

void Apply(RunContext& run, RunState&, RecoveryStep& step) {
  const ConfigRecord& config = run.config();
  const std::string path = JournalPath(config);
  const JournalContents& contents = step.contents;
  switch (step.action) {
    case RecoveryStep::Action::kNothing:
      return;
    case RecoveryStep::Action::kRemoveLink:
      CheckIo(DeleteFile(path));
      CheckIo(SyncDirectoryOf(path));
      TellLinkRemoved(run, kJournalFileName);
      return;
    case RecoveryStep::Action::kFinishUndo:
      if (FinishStoppedUndo(run, *contents.undo)) return;
      [[fallthrough]];  // the backups changed since the plan was made
    case RecoveryStep::Action::kSetAside:
      // A journal that no image explains is never applied: it goes out of the way, kept for a
      // look.
      CheckIo(RenameFile(path, SetAsideJournalPath(config)));
      CheckIo(SyncDirectoryOf(path));
      LogAndShow(run, std::string("-----") + kJournalFileName +
                          " does not fit the data files: set aside as " + kSetAsideJournalFileName +
                          ".");
      return;
    case RecoveryStep::Action::kKeepPostings: {
      // The journal's first bytes (the postings before its first PACK entry, or its sound
      // entries) stay; it goes when they hold no posting.
      if (contents.posted.empty() && contents.pending.empty()) {
        CheckIo(RemoveJournal(path));
        return;
      }
      if (step.kept == contents.file_length) return;
      JournalWriter journal(path);
      CheckIo(journal.Open(step.kept, DataFileMode(config)));
      CheckIo(journal.Close());
      return;
    }
    case RecoveryStep::Action::kRemoveFinished:
      CheckIo(RemoveFinishedJournal(path));
      return;
    case RecoveryStep::Action::kFinishPack:
      FinishPack(run, *step.pass, step.plan, step.kept);
      return;
  }
}

}  // namespace kvot
