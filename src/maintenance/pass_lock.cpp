#include "maintenance/pass_lock.h"

#include "maintenance/run_exit.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

[[noreturn]] void LockRefused(RunContext& run) {
  run.CheckBreak();
  Halt(kExitLockTimeout);
}

}  // namespace

bool PassLock::Take(const LockRetry* retry) {
  std::uint32_t count = 0;
  if (file_.SizeInRecords(&count) != 0) return false;
  const bool locked =
      retry != nullptr ? LockRecords(file_, 1, count, *retry) : LockRecordsOnce(file_, 1, count);
  if (!locked) return false;
  locked_count_ = count;
  locked_ = true;
  return true;
}

bool PassLock::TryLock() { return Take(nullptr); }

bool PassLock::Lock(const LockRetry& retry) { return Take(&retry); }

bool PassLock::Unlock() {
  if (!locked_) return true;
  locked_ = false;
  return UnlockRecords(file_, 1, locked_count_);
}

std::uint32_t RecordsNow(RecordFile& file, CodeLocation where) {
  std::uint32_t count = 0;
  CheckIo(file.SizeInRecords(&count), where);
  return count;
}

void LockForPass(RunContext& run, PassLock& lock) {
  if (!lock.Lock(run.lock_retry())) LockRefused(run);
}

void LockBothForPass(RunContext& run, PassLock& first, PassLock& second) {
  const LockRetry& retry = run.lock_retry();
  for (int attempt = 0; attempt <= retry.LockRetries(); ++attempt) {
    if (first.TryLock()) {
      if (second.TryLock()) return;
      if (!first.Unlock()) Halt(kExitLockTimeout);
    }
    retry.WaitAfterRefusedLock();
    if (BreakRequested()) break;
  }
  LockRefused(run);
}

void UnlockAfterPass(PassLock& lock) {
  if (!lock.Unlock()) Halt(kExitLockTimeout);
}

}  // namespace kvot
