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
#include "platform/dos_path.h"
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
    CheckIo(RemoveJournal(run.files(), path));
    return;
  }
  JournalWriter journal(run.files(), path);
  CheckIo(journal.Open(kept, DataFileMode(run.files(), run.config())));
  CommitPack(files, image, journal, path);
  pass.Release();
  FinishCommit(journal, path);
}

// Whether the files, read against the pack that DONE confirms, are half written: a file half
// written, or one packed and the other untouched where the pack changes both.
bool HalfWrittenUnderDone(const JournalContents& contents,
                          const std::vector<UserVoteRecord>& users_now,
                          const std::vector<QuestionRecord>& questions_now) {
  PackImage image = contents.packs.back().image;
  if (!image.HasMaps() && !WorkOutMaps(&image)) return false;
  const RecoveryPlan plan = PlanRecovery(image, users_now, questions_now);
  if (plan.users_state == FileState::kHalfWritten ||
      plan.questions_state == FileState::kHalfWritten) {
    return true;
  }
  if (image.users == image.users_before || image.questions == image.questions_before) {
    return false;
  }
  const auto packed_and_untouched = [](FileState packed, FileState untouched) {
    return packed == FileState::kPacked && untouched == FileState::kUntouched;
  };
  return packed_and_untouched(plan.users_state, plan.questions_state) ||
         packed_and_untouched(plan.questions_state, plan.users_state);
}

std::string SetAsideReason(RecoveryStep::SetAside why) {
  switch (why) {
    case RecoveryStep::SetAside::kNoHeader:
      return "begins with no journal header";
    case RecoveryStep::SetAside::kDamaged:
      return "is damaged, not torn by a stop";
    case RecoveryStep::SetAside::kLaterLayout:
      return "is of a later layout than this ztk reads";
    case RecoveryStep::SetAside::kDoesNotFit:
      return "does not fit the data files";
    case RecoveryStep::SetAside::kDoneOverHalfWritten:
      return "says the pack was done, but the data files are half written";
    case RecoveryStep::SetAside::kUndoOfAnotherPair:
      return "undoes a backup pair that is no longer the last one";
  }
  return "";
}

// The line that ends the run after a journal was set aside (or, `told` in a dry run, would be).
std::string SetAsideEndLine(RunContext& run, bool told) {
  const std::string bad = DescribePath(run.files(), SetAsideJournalPath(run.config()));
  return (told ? "a run would set " + std::string(kJournalFileName) + " aside as " + bad +
                     " and write nothing"
               : std::string(kJournalFileName) + " of an earlier run was set aside as " + bad +
                     " and nothing else was written") +
         ": compare KVOT1.DAT and KVOT2.DAT with KVOT1.BAK and KVOT2.BAK, which `ztk --undo` "
         "puts back, before the next run";
}

// A set-aside journal ends the run before Task 4, and later nights keep the backups through
// BackupsHeldForSetAsideJournal.
void SetAsideFor(RecoveryStep& step, RecoveryStep::SetAside why) {
  step.action = RecoveryStep::Action::kSetAside;
  step.set_aside = why;
}

// Reads the journal, or finds what its name holds instead; true when that alone decides the
// step: no journal, a link in its place, or one set aside for its layout or its damage.
bool DecidedByReading(RunContext& run, RecoveryStep& step) {
  const std::string path = JournalPath(run.config());
  const NameKind kind = KindOfName(run.files(), path);
  if (kind == NameKind::kMissing) return true;
  const Status read = kind == NameKind::kOrdinaryFile
                          ? ReadJournal(run.files(), path, &step.contents)
                          : Status::Error(dos::kAccessDenied);
  if (read == dos::kAccessDenied) {
    // Someone put a link, or another file's name, where the journal goes.
    step.action = RecoveryStep::Action::kRemoveLink;
    return true;
  }
  CheckIo(read);
  const JournalContents& contents = step.contents;
  if (contents.unknown_version) {
    SetAsideFor(step, RecoveryStep::SetAside::kLaterLayout);
    return true;
  }
  if (contents.damaged) {
    SetAsideFor(step, contents.sound_length == 0 ? RecoveryStep::SetAside::kNoHeader
                                                 : RecoveryStep::SetAside::kDamaged);
    return true;
  }
  return false;
}

// The step for a journal of an undo: removed when done, finished when the backup pair is still
// the one it undoes, set aside when it is not.
void PlanUndoStep(RunContext& run, RecoveryStep& step) {
  const JournalContents& contents = step.contents;
  BackupPair pair;
  CheckIo(ReadBackupPair(run.files(), run.config().DataPath(), &pair));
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
    SetAsideFor(step, RecoveryStep::SetAside::kUndoOfAnotherPair);
  }
}

// Keeps the postings of the journal's first `length` bytes: what the door wrote since stays,
// and this run counts from what the journal says was posted and pending.
void KeepPostings(RecoveryStep& step, RunState& state, std::uint64_t length) {
  step.action = RecoveryStep::Action::kKeepPostings;
  step.kept = length;
  state.posted_before = step.contents.posted;
  state.pending_before = step.contents.pending;
}

// Ends the pass over the data files that the step no longer needs.
void ReleasePass(RecoveryStep& step) {
  step.pass->Release();
  step.pass.reset();
}

// Decides the step for a pack that DONE confirms, read against the files now; false, with the
// pass kept, when DONE stands over half-written files in the first layout, whose pack is then
// finished.
bool DecidedByDone(RecoveryStep& step, const std::vector<UserVoteRecord>& users_now,
                   const std::vector<QuestionRecord>& questions_now) {
  // DONE follows the flushes of both files, so no stop leaves it over half-written files.  (The
  // first layout wrote it before them: a power cut could, and that pack is finished.)
  const JournalContents& contents = step.contents;
  const bool half_written = HalfWrittenUnderDone(contents, users_now, questions_now);
  if (half_written && contents.version == 1) return false;
  ReleasePass(step);
  if (half_written) {
    SetAsideFor(step, RecoveryStep::SetAside::kDoneOverHalfWritten);
  } else {
    step.action = RecoveryStep::Action::kRemoveFinished;
  }
  return true;
}

// The step for a journal with PACK entries, planned in a pass over the data files that stays
// open only when the step finishes the pack.
void PlanPackStep(RunContext& run, RunState& state, RecoveryStep& step) {
  const JournalContents& contents = step.contents;
  step.pass = std::make_unique<DataFilesPass>(run);
  const auto users_now = DecodeRecords<UserVoteRecord>(step.pass->users);
  const auto questions_now = DecodeRecords<QuestionRecord>(step.pass->questions);
  if (contents.pack_done && DecidedByDone(step, users_now, questions_now)) return;
  PackReading reading = ReadAgainstPacks(contents, users_now, questions_now);
  if (!reading.plan) {
    ReleasePass(step);
    SetAsideFor(step, RecoveryStep::SetAside::kDoesNotFit);
    return;
  }
  if (reading.level == 0) {
    // Stopped before either file was touched: what the door wrote since stays, and this run's
    // own pack step packs it.
    ReleasePass(step);
    KeepPostings(step, state, contents.packs.front().offset);
    step.pack_untouched = true;
    return;
  }
  step.action = RecoveryStep::Action::kFinishPack;
  step.plan = std::move(*reading.plan);
  step.kept = reading.level < contents.packs.size() ? contents.packs[reading.level].offset
                                                    : contents.sound_length;
}

}  // namespace

RecoveryStep PlanRecoveryStep(RunContext& run, RunState& state) {
  RecoveryStep step;
  if (DecidedByReading(run, step)) return step;
  const JournalContents& contents = step.contents;
  if (contents.undo) {
    PlanUndoStep(run, step);
    return step;
  }
  // A torn entry after a PACK entry may have been a finishing pack's: the files may not be a
  // sound night's.  With no PACK before it, the files are as the stopped night found them (its
  // pack step appends PACK only after the backup pair is made, and writes the files only after
  // that), and this night makes a pair as usual.
  if (contents.sound_length < contents.file_length && !contents.packs.empty()) {
    state.keep_backups = true;
  }
  if (contents.packs.empty()) {
    KeepPostings(step, state, contents.sound_length);
    return step;
  }
  PlanPackStep(run, state, step);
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
                         kSetAsideJournalFileName + ": it " + SetAsideReason(step.set_aside));
      Halt(kExitJournalSetAside, SetAsideEndLine(run, /*told=*/true));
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
      CheckIo(DeleteFile(run.files(), path));
      CheckIo(SyncDirectoryOf(run.files(), path));
      TellLinkRemoved(run, kJournalFileName);
      return;
    case RecoveryStep::Action::kFinishUndo:
      if (FinishStoppedUndo(run, *contents.undo)) return;
      step.set_aside = RecoveryStep::SetAside::kUndoOfAnotherPair;
      [[fallthrough]];  // the backups changed since the plan was made
    case RecoveryStep::Action::kSetAside: {
      // A journal that no stop leaves is never applied, nor taken for none: it goes out of the
      // way, kept for a look, and newer than any backup, so that no later night replaces them
      // while it is there.
      const std::string bad = SetAsideJournalPath(config);
      CheckIo(RenameFile(run.files(), path, bad));
      CheckIo(SyncDirectoryOf(run.files(), path));
      CheckIo(MarkModifiedNow(run.files(), bad));
      LogAndShow(run, std::string("-----") + kJournalFileName + " " +
                          SetAsideReason(step.set_aside) + ": set aside as " +
                          kSetAsideJournalFileName + ".");
      Halt(kExitJournalSetAside, SetAsideEndLine(run, /*told=*/false));
    }
    case RecoveryStep::Action::kKeepPostings: {
      // The journal's first bytes (the postings before its first PACK entry, or its sound
      // entries) stay; it goes when they hold no posting.
      if (contents.posted.empty() && contents.pending.empty()) {
        CheckIo(RemoveJournal(run.files(), path));
        return;
      }
      if (step.kept == contents.file_length) return;
      JournalWriter journal(run.files(), path);
      CheckIo(journal.Open(step.kept, DataFileMode(run.files(), config)));
      CheckIo(journal.Close());
      return;
    }
    case RecoveryStep::Action::kRemoveFinished:
      CheckIo(RemoveFinishedJournal(run.files(), path));
      return;
    case RecoveryStep::Action::kFinishPack:
      FinishPack(run, *step.pass, step.plan, step.kept);
      return;
  }
}

}  // namespace kvot
