// Task 4: both data files are packed in one short transaction.
//
//   1. title line (log and screen);
//   2. KVOT1.DAT and KVOT2.DAT are opened and locked together (exit code 3, or 255 on the
//      break key while waiting);
//   3. both are read again whole (error 201 past the tables' limits) and the plan made;
//   4. the plan's contents go to the journal, flushed;
//   5. both files are rewritten from their first record, cut and flushed; the journal goes;
//   6. both locks are released (exit code 3) and the files closed.
// Termination signals are held back from step 4 to step 6, so that only a kill or a crash can
// stop the write in the middle; the journal covers those.
#include "maintenance/task4_pack_files.h"

#include <csignal>
#include <vector>

#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_plan.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "shared/range_check.h"

namespace kvot {
namespace {

constexpr std::uint8_t kOpenReadWrite = 2;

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

template <class Record>
std::vector<Record> ReadAll(RecordFile& file, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * Record::kSize);
  CheckIo(file.Seek(0));
  CheckIo(file.ReadExact(bytes.data(), count));
  std::vector<Record> records(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * Record::kSize), Record::kSize,
                records[i].bytes().begin());
  }
  return records;
}

template <class Record>
std::vector<std::uint8_t> BytesOf(const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * Record::kSize);
  for (const Record& record : records) {
    bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
  }
  return bytes;
}

// Every byte the file holds.
std::vector<std::uint8_t> FileBytes(RecordFile& file) {
  std::uint64_t size = 0;
  CheckIo(file.file().Size(&size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  CheckIo(file.file().Seek(0));
  CheckIo(file.file().Read(bytes.data(), bytes.size(), &got));
  bytes.resize(got);
  return bytes;
}

// Rewrites the file from its first record with `bytes`, cuts it there and flushes it.
void Rewrite(RecordFile& file, const std::vector<std::uint8_t>& bytes) {
  CheckIo(file.Seek(0));
  CheckIo(file.WriteRecords(bytes.data(),
                            static_cast<std::uint32_t>(bytes.size() / file.record_size())));
  CheckIo(file.Truncate());
  CheckIo(file.file().Sync());
}

struct DataFiles {
  RecordFile users;
  RecordFile questions;
};

void OpenDataFiles(const ConfigRecord& config, DataFiles* files) {
  CheckIo(files->users.OpenWithMode(config.DataPath() + kUserVoteFileName, UserVoteRecord::kSize,
                                    kOpenReadWrite));
  CheckIo(files->questions.OpenWithMode(config.DataPath() + kQuestionFileName,
                                        QuestionRecord::kSize, kOpenReadWrite));
}

// Steps 5 and 6: the files get the image, the journal goes, the locks are released.
void CommitImage(DataFiles& files, PassLock& user_lock, PassLock& question_lock,
                 const PackImage& image, const std::string& journal) {
  Rewrite(files.users, image.users);
  Rewrite(files.questions, image.questions);
  CheckIo(RemoveJournal(journal));
  UnlockAfterPass(user_lock);
  UnlockAfterPass(question_lock);
  CheckIo(files.users.Close());
  CheckIo(files.questions.Close());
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

  const std::uint32_t user_count = RecordsNow(files.users);
  const std::uint32_t question_count = RecordsNow(files.questions);
  CheckRange(user_count, 0, UserTable::kPositions);
  CheckRange(question_count, 0, QuestionTable::kPositions);
  const PackPlan plan =
      PlanPack(ReadAll<UserVoteRecord>(files.users, user_count),
               ReadAll<QuestionRecord>(files.questions, question_count), state.purged, state.moved);
  const PackImage image{.users = BytesOf(plan.users), .questions = BytesOf(plan.questions)};

  const HeldBackSignals held_back;
  const std::string journal = JournalPath(run.config());
  JournalContents contents;
  CheckIo(ReadJournal(journal, &contents));
  JournalWriter writer(journal);
  CheckIo(writer.Open(contents.sound_length));
  CheckIo(writer.AppendPack(image));
  CheckIo(writer.Close());
  CommitImage(files, user_lock, question_lock, image, journal);
}

void FinishInterruptedPack(RunContext& run, RunState& state) {
  const std::string journal = JournalPath(run.config());
  JournalContents contents;
  CheckIo(ReadJournal(journal, &contents));
  if (!contents.exists) return;

  if (!contents.pack) {
    state.posted_before = contents.posted;
    state.pending_before = contents.pending;
    if (contents.sound_length == contents.file_length) return;
    // A stop while an entry was being written: the entry is torn and goes.
    if (contents.sound_length == 0) {
      CheckIo(RemoveJournal(journal));
      return;
    }
    JournalWriter writer(journal);
    CheckIo(writer.Open(contents.sound_length));
    CheckIo(writer.Close());
    return;
  }

  LogAndShow(run, "-----Finishing the packing of the data files that an earlier run began.");
  DataFiles files;
  OpenDataFiles(run.config(), &files);
  PassLock user_lock(files.users);
  PassLock question_lock(files.questions);
  LockBothForPass(run, user_lock, question_lock);
  const HeldBackSignals held_back;
  const PackImage& image = *contents.pack;
  if (FileBytes(files.users) == image.users && FileBytes(files.questions) == image.questions) {
    // The stop came after both files were written: only the journal is left to go.
    CheckIo(RemoveJournal(journal));
    UnlockAfterPass(user_lock);
    UnlockAfterPass(question_lock);
    return;
  }
  CommitImage(files, user_lock, question_lock, image, journal);
}

}  // namespace kvot
