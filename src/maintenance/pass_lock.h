// The locks of the maintenance run's passes over the door's data files, taken as every program
// that shares them takes them: records 1 .. count, where count is the number of records at the
// moment of locking.  Once the lock is granted the count is taken again, and that count is
// what the pass reads: a record the door appended while the run waited for the lock is part of
// the pass.  (The region stays the one that was locked; every region of this convention starts
// at record 1, so it still excludes the door.)
#pragma once

#include <cstdint>

#include "maintenance/run_context.h"
#include "platform/code_location.h"
#include "platform/record_file.h"

namespace kvot {

class PassLock {
 public:
  explicit PassLock(RecordFile& file) : file_(file) {}
  PassLock(const PassLock&) = delete;
  PassLock& operator=(const PassLock&) = delete;

  // One attempt over records 1 .. the records in the file now.
  bool TryLock();
  // LockRecords' attempts and waits; false when refused, or cut short by the break key.
  bool Lock(const LockRetry& retry);
  // The release of the region that was locked; false when it fails.
  bool Unlock();

  bool locked() const { return locked_; }
  RecordFile& file() { return file_; }

 private:
  RecordFile& file_;
  // Locks records 1 .. the records in the file now: once, or with `retry`'s attempts.
  bool Take(const LockRetry* retry);

  std::uint32_t locked_count_ = 0;
  bool locked_ = false;
};

// The whole records the file holds now; a failure ends the run with the I/O error.
std::uint32_t RecordsNow(RecordFile& file, CodeLocation where = CodeLocation::Current());

// Lock for one pass: the break key during the waits ends the run with 255, a lock not obtained
// with 3.
void LockForPass(RunContext& run, PassLock& lock);
// Both locks of the pack step, never waiting while one of them is held: each attempt locks the
// first file and then, at once, the second; when the second is refused the first is released
// again before the wait.  Attempts and waits as LockRecords; ends the run as LockForPass.
void LockBothForPass(RunContext& run, PassLock& first, PassLock& second);
// The release at the end of a pass; a failed release ends the run with 3.
void UnlockAfterPass(PassLock& lock);

}  // namespace kvot
