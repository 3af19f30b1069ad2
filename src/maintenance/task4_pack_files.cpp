// Task 4: both data files are packed in one short transaction.
//
//   1. title line (log and screen);
//   2. KVOT1.DAT and KVOT2.DAT are opened and locked together (exit code 3, or 255 on the
//      break key while waiting);
//   3. both are read again whole (error 201 past the tables' limits) and the plan made;
//   4. the files as read are kept as KVOT1.BAK and KVOT2.BAK (each written under another name,
//      flushed, and renamed over the previous one); the new contents, and the contents as
//      read, go to the journal, flushed;
//   5. both files are rewritten from their first record and cut, one right after the other;
//      DONE goes to the journal; then the files and the journal are flushed and the journal
//      goes;
//   6. both locks are released (exit code 3) and the files closed.
// Termination signals are held back from step 4 to step 6, so that only a kill or a crash can
// stop the write in the middle; the journal covers those.
#include "maintenance/task4_pack_files.h"

#include <algorithm>
#include <csignal>
#include <vector>

#include "maintenance/failure_lines.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_plan.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"

namespace kvot {
namespace {

// Holds back the signals that would end the program while both files are being written.
class HeldBackSignals {
 public:
  HeldBackSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGHUP, SIGQUIT, SIGTERM, SIGTSTP}) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldBackSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldBackSignals(const HeldBackSignals&) = delete;
  HeldBackSignals& operator=(const HeldBackSignals&) = delete;

 private:
  sigset_t before_;
};

// The whole records the file holds.
std::vector<std::uint8_t> WholeRecords(RecordFile& file) {
  const std::uint32_t count = RecordsNow(file);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * file.record_size());
  CheckIo(file.Seek(0));
  CheckIo(file.ReadExact(bytes.data(), count));
  return bytes;
}

// The file's records begin with those of `layout`, by identity: the same names in KVOT1.DAT,
// the same questions in KVOT2.DAT.  What the door wrote into them, or appended, does not count.
template <class Record, class Same>
bool LaidOutAs(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& layout,
               Same same) {
  const auto now = DecodeRecords<Record>(file);
  const auto wanted = DecodeRecords<Record>(layout);
  return now.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), now.begin(), same);
}

bool UsersLaidOutAs(const std::vector<std::uint8_t>& file,
                    const std::vector<std::uint8_t>& layout) {
  return LaidOutAs<UserVoteRecord>(
      file, layout, [](const auto& a, const auto& b) { return a.UserName() == b.UserName(); });
}

bool QuestionsLaidOutAs(const std::vector<std::uint8_t>& file,
                        const std::vector<std::uint8_t>& layout) {
  return LaidOutAs<QuestionRecord>(file, layout, SameQuestion);
}

// Rewrites the file from its first record with `bytes` and cuts it there.
void Rewrite(RecordFile& file, const std::vector<std::uint8_t>& bytes) {
  CheckIo(file.Seek(0));
  CheckIo(file.WriteRecords(bytes.data(),
                            static_cast<std::uint32_t>(bytes.size() / file.record_size())));
  CheckIo(file.Truncate());
}

struct DataFiles {
  RecordFile users;
  RecordFile questions;
};

void OpenDataFiles(const ConfigRecord& config, DataFiles* files) {
  CheckIo(files->users.Open(config.DataPath() + kUserVoteFileName, UserVoteRecord::kSize,
                            kOpenReadWrite));
  CheckIo(files->questions.Open(config.DataPath() + kQuestionFileName, QuestionRecord::kSize,
                                kOpenReadWrite));
}

void ReleaseDataFiles(DataFiles& files, PassLock& user_lock, PassLock& question_lock) {
  UnlockAfterPass(user_lock);
  UnlockAfterPass(question_lock);
  CheckIo(files.users.Close());
  CheckIo(files.questions.Close());
}

// Writes `bytes` as the backup at `path`: under another name first, flushed, then renamed over
// the previous backup, so that there is always one whole generation.
// The name a backup is written under before it is renamed.
std::string BackupTemporaryPath(const std::string& backup) {
  return backup.substr(0, backup.size() - 3) + "BK$";
}

void WriteBackup(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string written = BackupTemporaryPath(path);
  File file;
  CheckIo(file.Create(written));
  CheckIo(file.Write(bytes.data(), bytes.size()));
  CheckIo(file.Sync());
  CheckIo(file.Close());
  CheckIo(RenameFile(written, path));
  CheckIo(SyncDirectoryOf(path));
}

void WriteBackups(const ConfigRecord& config, const PackImage& image) {
  WriteBackup(config.DataPath() + kUserBackupFileName, image.users_before);
  WriteBackup(config.DataPath() + kQuestionBackupFileName, image.questions_before);
}

// Step 5: the files get the new contents, one right after the other, so that a kill finds them
// half written only in the moment between the two writes; DONE then tells that both are.
void CommitImage(DataFiles& files, const PackImage& image, JournalWriter& journal,
                 const std::string& journal_path) {
  Rewrite(files.users, image.users);
  Rewrite(files.questions, image.questions);
  CheckIo(journal.AppendPackDone());
  CheckIo(files.users.file().Sync());
  CheckIo(files.questions.file().Sync());
  CheckIo(journal.Sync());
  CheckIo(journal.Close());
  CheckIo(RemoveJournal(journal_path));
}

// What a dry run tells of the pack step: the records it would drop, the votes that would move.
void TellPlan(RunContext& run, const PackPlan& plan, const PackImage& image) {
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
  if (image.Unchanged()) {
    TellWould(run, "the data files would stay as they are");
  } else {
    TellWould(run, "KVOT1.DAT would hold " + Decimal(static_cast<long long>(plan.users.size())) +
                       " users and KVOT2.DAT " +
                       Decimal(static_cast<long long>(plan.questions.size())) +
                       " questions; the files before would be kept as KVOT1.BAK and KVOT2.BAK");
  }
}

}  // namespace

std::string JournalPath(const ConfigRecord& config) { return config.DataPath() + kJournalFileName; }

void PackDataFiles(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 4.     Packing Data Files.");

  DataFiles files;
  OpenDataFiles(run.config(), &files);
  PassLock user_lock(files.users);
  PassLock question_lock(files.questions);
  LockBothForPass(run, user_lock, question_lock);

  CheckRecordCount(files.users, RecordsNow(files.users), UserTable::kPositions);
  CheckRecordCount(files.questions, RecordsNow(files.questions), QuestionTable::kPositions);
  PackImage image;
  image.users_before = WholeRecords(files.users);
  image.questions_before = WholeRecords(files.questions);
  const PackPlan plan =
      PlanPack(DecodeRecords<UserVoteRecord>(image.users_before),
               DecodeRecords<QuestionRecord>(image.questions_before), state.purged, state.moved);
  image.users = EncodeRecords(plan.users);
  image.questions = EncodeRecords(plan.questions);
  if (run.dry_run()) {
    // The first file the pack step would make: where that fails, the run would end there.
    if (!image.Unchanged()) {
      run.ForeseeWrite(BackupTemporaryPath(run.config().DataPath() + kUserBackupFileName));
    }
    TellPlan(run, plan, image);
    ReleaseDataFiles(files, user_lock, question_lock);
    return;
  }

  const HeldBackSignals held_back;
  const std::string journal_path = JournalPath(run.config());
  if (image.Unchanged()) {
    // Nothing to drop and nothing to sort: the files stay as they are, and so does their time.
    // A journal left is of postings whose questions are gone: it goes.
    CheckIo(RemoveJournal(journal_path));
    ReleaseDataFiles(files, user_lock, question_lock);
    return;
  }
  WriteBackups(run.config(), image);
  JournalWriter journal(journal_path);
  CheckIo(journal.Open(kWholeJournal));
  CheckIo(journal.AppendPack(image));
  CommitImage(files, image, journal, journal_path);
  ReleaseDataFiles(files, user_lock, question_lock);
}

void FinishInterruptedPack(RunContext& run, RunState& state) {
  const std::string journal_path = JournalPath(run.config());
  JournalContents contents;
  CheckIo(ReadJournal(journal_path, &contents));
  if (!contents.exists) return;

  std::uint64_t keep = contents.sound_length;  // of the journal, when it stays
  if (contents.pack) {
    DataFiles files;
    OpenDataFiles(run.config(), &files);
    PassLock user_lock(files.users);
    PassLock question_lock(files.questions);
    LockBothForPass(run, user_lock, question_lock);
    const PackImage& image = *contents.pack;
    const std::vector<std::uint8_t> users = WholeRecords(files.users);
    const std::vector<std::uint8_t> questions = WholeRecords(files.questions);
    const bool done = contents.pack_done && UsersLaidOutAs(users, image.users) &&
                      QuestionsLaidOutAs(questions, image.questions);
    const bool untouched = !contents.pack_done && UsersLaidOutAs(users, image.users_before) &&
                           QuestionsLaidOutAs(questions, image.questions_before);
    if (run.dry_run()) {
      TellWould(run, done        ? "would remove the journal of a pack an earlier run finished"
                     : untouched ? "would drop the pack an earlier run began before it wrote"
                                 : "would first finish the packing of the data files that an "
                                   "earlier run began; what follows is worked out from the "
                                   "files as they are now");
    } else if (done) {
      // Stopped after both files were written: they only need to be on disk.
      const HeldBackSignals held_back;
      CheckIo(files.users.file().Sync());
      CheckIo(files.questions.file().Sync());
      CheckIo(RemoveJournal(journal_path));
    } else if (!untouched) {
      // Stopped half way: the new contents are written again.
      const HeldBackSignals held_back;
      LogAndShow(run, "-----Finishing the packing of the data files that an earlier run began.");
      JournalWriter journal(journal_path);
      CheckIo(journal.Open(contents.sound_length));
      CommitImage(files, image, journal, journal_path);
    }
    ReleaseDataFiles(files, user_lock, question_lock);
    // Stopped before either file was touched: what the door wrote since stays, and this run's
    // own pack step packs it.  The postings before the PACK entry stay in the journal.
    if (!untouched) return;
    keep = contents.pack_offset;
  }

  state.posted_before = contents.posted;
  state.pending_before = contents.pending;
  if (run.dry_run()) return;
  if (keep == 0) {
    CheckIo(RemoveJournal(journal_path));
    return;
  }
  if (keep == contents.file_length) return;
  JournalWriter journal(journal_path);
  CheckIo(journal.Open(keep));
  CheckIo(journal.Close());
}

}  // namespace kvot
