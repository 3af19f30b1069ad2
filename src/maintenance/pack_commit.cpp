/*
 * Reads both data files whole under their locks and writes a packed image over them, with a
 * journal entry to fall back on. A DataFilesPass keeps the locks while CommitPack appends that
 * entry and overwrites the files; its caller then calls Release and, last, FinishCommit. Failures
 * inside the overwrite come back as a Status, so that CommitPack can still undo it.
 */
#include "maintenance/pack_commit.h"

#include "maintenance/failure_lines.h"
#include "maintenance/run_exit.h"
#include "platform/dos_error.h"

namespace kvot {
namespace {

// Writes `bytes` into the open file from its first byte and cuts it after them.
Status Overwrite(RecordFile& file, const std::vector<std::uint8_t>& bytes) {
  if (Status rc = file.file().Seek(0); !rc.ok()) return rc;
  if (Status rc = file.file().Write(bytes.data(), bytes.size()); !rc.ok()) return rc;
  return file.file().Truncate();
}

// The whole records of a file, read from its start; more than `positions` is error 201.
std::vector<std::uint8_t> WholeRecords(RecordFile& file, int positions) {
  const std::uint32_t count = RecordsNow(file);
  // The limit is checked before the buffer is sized from the count.
  CheckRecordCount(file, count, positions);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * file.record_size());
  CheckIo(file.Seek(0));
  CheckIo(file.ReadExact(bytes.data(), count));
  return bytes;
}

bool HasIncompleteTail(RecordFile& file) {
  std::uint64_t size = 0;
  CheckIo(file.file().Size(&size));
  // With records of 100 bytes, say, a size of 250 leaves 50 over: an incomplete third record.
  return size % file.record_size() != 0;
}

}  // namespace

// The locks are built on the record files inside files_, so files_ must stay declared before them.
DataFilesPass::DataFilesPass(RunContext& run)
    : files_(run.files()), user_lock_(files_.users), question_lock_(files_.questions) {
  const std::string& data_path = run.config().DataPath();
  CheckIo(files_.users.Open(data_path + kUserVoteFileName, UserVoteRecord::kSize, kOpenReadWrite));
  CheckIo(
      files_.questions.Open(data_path + kQuestionFileName, QuestionRecord::kSize, kOpenReadWrite));
  // Reading starts only once both locks are held, so the two contents belong to the same moment.
  LockBothForPass(run, user_lock_, question_lock_);
  users = WholeRecords(files_.users, UserTable::kPositions);
  questions = WholeRecords(files_.questions, QuestionTable::kPositions);
}

void DataFilesPass::Release(bool flush) {
  UnlockAfterPass(user_lock_);
  UnlockAfterPass(question_lock_);
  if (flush) {
    CheckIo(files_.users.file().Sync());
    CheckIo(files_.questions.file().Sync());
  }
  CheckIo(files_.users.Close());
  CheckIo(files_.questions.Close());
}

Status OverwriteBoth(DataFiles& files, const std::vector<std::uint8_t>& users,
                     const std::vector<std::uint8_t>& questions) {
  // No flush stands between the two writes, which keeps short the time when one file is packed and
  // the other is not. A failure returns at once and can leave one file already rewritten.
  if (Status rc = Overwrite(files.users, users); !rc.ok()) return rc;
  if (Status rc = Overwrite(files.questions, questions); !rc.ok()) return rc;
  if (Status rc = files.users.file().Sync(); !rc.ok()) return rc;
  return files.questions.file().Sync();
}

void CommitPack(DataFiles& files, const PackImage& image, JournalWriter& journal,
                const std::string& journal_path) {
  // `entry` receives the offset where the PACK entry begins, the length the journal is cut back to
  // on a rollback.
  std::uint64_t entry = 0;
  CheckIo(journal.AppendPack(image, &entry));
  // The order of the undo matters: PACK is cut only after the old contents are back and flushed,
  // since until then it is what the next run repairs the files from.
  if (const Status error = OverwriteBoth(files, image.users, image.questions); !error.ok()) {
    // The contents read go back before the locks do; the journal is left as it was before
    // this step began.
    if (OverwriteBoth(files, image.users_before, image.questions_before) == dos::kOk &&
        journal.CutTo(entry) == dos::kOk && journal.empty() && journal.Close() == dos::kOk) {
      RemoveJournal(journal.files(), journal_path);
    }
    RunError(error);  // the write that failed, not the undo's
  }
}

void FinishCommit(JournalWriter& journal, const std::string& journal_path) {
  CheckIo(journal.AppendPackDone());
  CheckIo(journal.Close());
  CheckIo(RemoveFinishedJournal(journal.files(), journal_path));
}

bool HasIncompleteTails(DataFiles& files) {
  return HasIncompleteTail(files.users) || HasIncompleteTail(files.questions);
}

std::vector<std::uint8_t> FileBytes(RecordFile& file) {
  std::uint64_t size = 0;
  CheckIo(file.file().Size(&size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  CheckIo(file.file().Seek(0));
  CheckIo(file.file().Read(bytes.data(), bytes.size(), &got));
  // Fewer bytes than the size just taken is an error, so a caller never gets a buffer with an
  // unread end.
  if (got != bytes.size()) RunError(dos::kReadPastEnd);
  return bytes;
}

void CutIncompleteTails(DataFiles& files) {
  for (RecordFile* file : {&files.users, &files.questions}) {
    if (!HasIncompleteTail(*file)) continue;
    // The count of whole records is also the index just past the last one, so the cut falls where
    // the tail begins.
    CheckIo(file->Seek(RecordsNow(*file)));
    CheckIo(file->Truncate());
  }
}

}  // namespace kvot
