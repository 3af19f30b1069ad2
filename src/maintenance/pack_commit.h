// The write of a pack into both data files, which Task 4 and the recovery of a stopped pack
// share.  The step is journaled so that a stop at any instant, a power cut included, leaves it
// undone or done (maintenance/maintenance_journal.h):
//   1. the PACK entry (both images and where each record goes) is appended to the journal and
//      flushed (with the journal's name, when the journal is new);
//   2. both files are rewritten from their first record and cut after their last, one right
//      after the other, and both are flushed;
//   -- both locks are released: the door may work on the files, which are on disk as packed;
//   3. DONE is appended to the journal and flushed;
//   4. the journal is removed (its directory is not flushed: the next run removes a finished
//      journal that comes back).
// Steps 1 and 2 are all the door waits for.  The files are flushed before the door has them
// again, so that nothing the door writes can rest on a pack that a power cut takes back, and so
// that a failed flush is still undone under the locks.  A stop between the release and DONE
// leaves PACK over files wholly packed, with what the door wrote since: the recovery finishes
// the pack as done, keeping the door's writes.
// A write, cut or flush of step 2 that fails puts the contents read back into both files,
// flushes them and takes the PACK entry out of the journal again (the journal goes when
// nothing else is left in it), so that the door never works on half-packed files after an
// error; the journal stays for the next run only when that fails too.  The run then ends with
// the first error.
#pragma once

#include "maintenance/maintenance_journal.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_context.h"
#include "platform/record_file.h"

namespace kvot {

// Both data files, open for one pass of the pack step or of the recovery.
struct DataFiles {
  explicit DataFiles(FileSystem& files) : users(files), questions(files) {}
  RecordFile users;
  RecordFile questions;
};

// One pass of the pack step or of the recovery over both data files: they are opened (a
// failure is a run-time I/O error), locked together (never waiting while one lock is held: exit
// code 3, or 255 on the break key while waiting) and read whole (run-time error 201 past the
// tables' limits).
class DataFilesPass {
 public:
  explicit DataFilesPass(RunContext& run);
  DataFilesPass(const DataFilesPass&) = delete;
  DataFilesPass& operator=(const DataFilesPass&) = delete;

  DataFiles& files() { return files_; }
  // The whole records as read; taken by whoever keeps them.
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> questions;

  // Releases both locks (exit code 3 when that fails) and closes both files; `flush`: both are
  // flushed between, once the door no longer waits for them.
  void Release(bool flush = false);

 private:
  DataFiles files_;
  PassLock user_lock_;
  PassLock question_lock_;
};

// Gives both open files exactly `users` and `questions`, every byte, one right after the other,
// cut after them and flushed: for the pack, its rollback and the undo.
Status OverwriteBoth(DataFiles& files, const std::vector<std::uint8_t>& users,
                     const std::vector<std::uint8_t>& questions);

// Writes `image` into both files, which the caller holds locked, as steps 1 and 2 above.
// `journal` is open.  The caller holds back the termination signals, releases the locks and
// then calls FinishCommit.
void CommitPack(DataFiles& files, const PackImage& image, JournalWriter& journal,
                const std::string& journal_path);
// Steps 3 and 4: DONE, and the journal removed.
void FinishCommit(JournalWriter& journal, const std::string& journal_path);

// Cuts each file after its last whole record: for a pack that changes no record.  The cut
// files are to be flushed (DataFilesPass::Release(true)).
void CutIncompleteTails(DataFiles& files);
// Whether either file has bytes past its last whole record.
bool HasIncompleteTails(DataFiles& files);

// Every byte of the open file, an incomplete last record too (a run-time I/O error when it
// cannot be read).
std::vector<std::uint8_t> FileBytes(RecordFile& file);

}  // namespace kvot
