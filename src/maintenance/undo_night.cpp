// `ztk --undo`, in this order:
//   1. the run lock of DataPath (exit code 3 while another run holds it);
//   2. a journal left over refuses the undo (22), and so do a missing pair record (20) and
//      backups that do not match it (21); nothing is changed then;
//   3. KVOT1.DAT and KVOT2.DAT are opened by the names they have on disk and locked together,
//      as the pack step locks them (3, or 255 on the break key while waiting), and read;
//   4. a dry run tells what would be restored, releases the locks and ends here;
//   5. the UNDO entry is flushed to the journal; both files get the pair's bytes from their
//      first byte, are cut after them and flushed; DONE is flushed and the journal removed;
//   6. both locks are released, and the log and standard output tell what was restored.
// Termination signals are held back through step 5: only a kill or a crash can stop the copy
// in the middle, and the journal covers those.
#include "maintenance/undo_night.h"

#include <string>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/failure_lines.h"
#include "maintenance/pack_commit.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/held_signals.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

UndoEntry EntryOf(const BackupPairRecord& record) {
  return {.users_length = record.users_length,
          .users_crc = record.users_crc,
          .questions_length = record.questions_length,
          .questions_crc = record.questions_crc};
}

std::string Bytes(std::size_t count) {
  return Decimal(static_cast<long long>(count)) + (count == 1 ? " byte" : " bytes");
}

// The pair, read whole; ends the undo as step 2 says when there is none to restore.
BackupPair PairToRestore(RunContext& run) {
  BackupPair pair;
  CheckIo(ReadBackupPair(run.files(), run.config().DataPath(), &pair));
  switch (pair.state) {
    case BackupPair::State::kNone:
    case BackupPair::State::kUnknown:
      Halt(kExitNoBackupPair);
    case BackupPair::State::kMixed:
      Halt(kExitBackupsNotOnePair);
    case BackupPair::State::kWhole:
      break;
  }
  return pair;
}

}  // namespace

UndoPlan PlanUndo(RunContext& run, RunLock& run_lock) {
  const ConfigRecord& config = run.config();
  // A dry run's log stays standard output (RunContext::LogIsStandardOutput).
  run.set_error_log_path(config.MaintLogPath());
  run_lock.Take(run);
  if (KindOfName(run.files(), JournalPath(config)) != NameKind::kMissing) Halt(kExitJournalLeft);
  UndoPlan plan;
  plan.pair = PairToRestore(run);
  plan.pass = std::make_unique<DataFilesPass>(run);
  return plan;
}

void Tell(RunContext& run, UndoPlan& plan) {
  DataFiles& files = plan.pass->files();
  const std::size_t users_now = FileBytes(files.users).size();
  const std::size_t questions_now = FileBytes(files.questions).size();
  run.Tell("Dry run of ztk --undo: nothing is written or logged.");
  run.ForeseeWrite(JournalPath(run.config()));
  TellWould(run, "would restore the backups of the night of " + NightOf(plan.pair.record) + ":");
  TellWould(run, "  KVOT1.DAT (" + Bytes(users_now) + " now) from KVOT1.BAK (" +
                     Bytes(plan.pair.users.size()) + ")");
  TellWould(run, "  KVOT2.DAT (" + Bytes(questions_now) + " now) from KVOT2.BAK (" +
                     Bytes(plan.pair.questions.size()) + ")");
  plan.pass->Release();
}

void Apply(RunContext& run, UndoPlan& plan) {
  const ConfigRecord& config = run.config();
  const std::string journal_path = JournalPath(config);
  const BackupPair& pair = plan.pair;
  DataFiles& files = plan.pass->files();
  const std::vector<std::uint8_t> users_now = FileBytes(files.users);
  const std::vector<std::uint8_t> questions_now = FileBytes(files.questions);
  {
    const HeldBackSignals held_back;
    JournalWriter journal(run.files(), journal_path);
    CheckIo(journal.Open(kWholeJournal, DataFileMode(run.files(), config)));
    if (journal.removed_other()) TellLinkRemoved(run, kJournalFileName);
    CheckIo(journal.AppendUndo(EntryOf(pair.record)));
    if (const Status error = OverwriteBoth(files, pair.users, pair.questions); !error.ok()) {
      // What the files held goes back before the locks do, and the journal goes with it.
      if (OverwriteBoth(files, users_now, questions_now) == dos::kOk &&
          journal.Close() == dos::kOk) {
        RemoveJournal(run.files(), journal_path);
      }
      RunError(error);  // the write that failed, not the undo's
    }
    CheckIo(journal.AppendUndoDone());
    CheckIo(journal.Close());
    CheckIo(RemoveJournal(run.files(), journal_path));
  }
  plan.pass->Release();

  const LocalDateTime now = run.clock().Now();
  const std::string restored =
      "KVOT1.DAT and KVOT2.DAT restored from the backups of the night of " + NightOf(pair.record) +
      ".";
  run.Log({" Undo of the last night : " + LogStamp(now) + ".",
           std::string(kTaskIndent) + "-----" + restored});
  run.WriteStandardOutput(restored + "\n");
}

void UndoLastNight(RunContext& run, RunLock& run_lock) { Carry(run, PlanUndo(run, run_lock)); }

bool FinishStoppedUndo(RunContext& run, const UndoEntry& undo) {
  BackupPair pair;
  CheckIo(ReadBackupPair(run.files(), run.config().DataPath(), &pair));
  if (pair.state != BackupPair::State::kWhole || EntryOf(pair.record) != undo) return false;
  DataFilesPass pass(run);
  {
    const HeldBackSignals held_back;
    LogAndShow(run, "-----Finishing the restoring of the data files from the backups of " +
                        NightOf(pair.record) + " that ztk --undo began.");
    CheckIo(OverwriteBoth(pass.files(), pair.users, pair.questions));
    CheckIo(RemoveJournal(run.files(), JournalPath(run.config())));
  }
  pass.Release();
  return true;
}

}  // namespace kvot
