/*
 * Locks data files for a pass in two layers: the PassLock methods report refusal as false, and the
 * free functions turn that into the end of the run.
 */
#include "maintenance/pass_lock.h"

#include "maintenance/failure_lines.h"
#include "maintenance/run_exit.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

[[noreturn]] void LockRefused(RunContext& run, const RecordFile& file) {
  // Comes first so that a wait cut short by the break key ends as a break, not as a lock timeout.
  run.CheckBreak();
  Halt(kExitLockTimeout, LockTimeoutLine(file, run.lock_retry()));
}

}  // namespace

bool PassLock::Take(const LockRetry* retry) {
  std::uint32_t count = 0;
  if (file_.SizeInRecords(&count) != 0) return false;
  const bool locked =
      retry != nullptr ? LockRecords(file_, 1, count, *retry) : LockRecordsOnce(file_, 1, count);
  if (!locked) return false;
  // Kept for Unlock, which must release the same region: locked at 120 records and grown to 125,
  // the file still has 1 .. 120 released.
  locked_count_ = count;
  locked_ = true;
  return true;
}

bool PassLock::TryLock() { return Take(nullptr); }

bool PassLock::Lock(const LockRetry& retry) { return Take(&retry); }

bool PassLock::Unlock() {
  if (!locked_) return true;
  // Cleared before the release, so after a failed one a second Unlock does nothing and returns
  // true.
  locked_ = false;
  return UnlockRecords(file_, 1, locked_count_);
}

std::uint32_t RecordsNow(RecordFile& file, CodeLocation where) {
  std::uint32_t count = 0;
  CheckIo(file.SizeInRecords(&count), where);
  return count;
}

void LockForPass(RunContext& run, PassLock& lock) {
  if (!lock.Lock(run.lock_retry())) LockRefused(run, lock.file());
}

void LockBothForPass(RunContext& run, PassLock& first, PassLock& second) {
  const LockRetry& retry = run.lock_retry();
  PassLock* refused = &first;
  // The first attempt is not a retry: LockRetries() of 3 gives up to four attempts.
  for (int attempt = 0; attempt <= retry.LockRetries(); ++attempt) {
    refused = &first;
    if (first.TryLock()) {
      if (second.TryLock()) return;
      refused = &second;
      if (!first.Unlock()) Halt(kExitLockTimeout, UnlockFailedLine(first.file()));
    }
    retry.WaitAfterRefusedLock();
    if (BreakRequested()) break;
  }
  LockRefused(run, refused->file());
}

void UnlockAfterPass(PassLock& lock) {
  if (!lock.Unlock()) Halt(kExitLockTimeout, UnlockFailedLine(lock.file()));
}

}  // namespace kvot
