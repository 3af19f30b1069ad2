/*
 * Claims the run's one-byte lock, retrying after refusals; the file is a member, so it stays open
 * after Take returns.
 */
#include "maintenance/run_lock.h"

#include "maintenance/failure_lines.h"
#include "maintenance/run_exit.h"
#include "platform/dos_error.h"
#include "shared/door_files.h"
#include "shared/locked_file.h"

namespace kvot {

void RunLock::Take(RunContext& run) {
  if (file_.OpenExisting(run.config().DataPath() + kUserVoteFileName, kOpenReadWrite) != dos::kOk) {
    return;
  }
  const LockRetry& retry = run.lock_retry();
  // The first attempt is extra: 3 retries allow 4 attempts.
  for (int attempt = 0; attempt <= retry.LockRetries(); ++attempt) {
    // A dry run only looks (RunContext::ClaimRegion).
    if (run.ClaimRegion(file_, kRunLockOffset, 1)) return;
    retry.WaitAfterRefusedLock();
    if (BreakRequested()) break;
  }
  // Comes before Halt, or a break would end as a lock timeout.
  run.CheckBreak();
  Halt(kExitLockTimeout, RunLockTimeoutLine(file_, retry));
}

}  // namespace kvot
