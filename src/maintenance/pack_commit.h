// The write of a pack into both data files, which Task 4 and the recovery of a stopped pack
// share.  The step is journaled so that a stop at any instant, a power cut included, leaves it
// undone or done (maintenance/maintenance_journal.h):
//   1. the PACK entry (both images and where each record goes) is appended to the journal and
//      flushed;
//   2. both files are rewritten from their first record and cut after their last, one right
//      after the other, and both are flushed;
//   3. DONE is appended to the journal and flushed;
//   4. the journal is removed and its directory flushed.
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

  // Releases both locks (exit code 3 when that fails) and closes both files.
  void Release();

 private:
  DataFiles files_;
  PassLock user_lock_;
  PassLock question_lock_;
};

// Writes `image` into both files, which the caller holds locked, as the journaled step above.
// `journal` is open.  The caller holds back the termination signals.
void CommitPack(DataFiles& files, const PackImage& image, JournalWriter& journal,
                const std::string& journal_path);

// Cuts each file after its last whole record, and flushes both: for a pack that changes no
// record.
void CutIncompleteTails(DataFiles& files);
// Whether either file has bytes past its last whole record.
bool HasIncompleteTails(DataFiles& files);

// Every byte of the open file, an incomplete last record too (a run-time I/O error when it
// cannot be read).
std::vector<std::uint8_t> FileBytes(RecordFile& file);

}  // namespace kvot
