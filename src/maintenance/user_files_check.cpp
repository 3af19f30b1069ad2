#include "maintenance/user_files_check.h"

#include "maintenance/run_exit.h"
#include "shared/ra_user_files.h"

namespace kvot {

void CheckUserFiles(RunContext& run) {
  const ConfigRecord& config = run.config();
  const std::uint16_t record_size = BbsUserRecordSize(config.BbsSoftware());
  if (record_size == 0) return;
  UserFileSizes sizes;
  if (!TakeUserFileSizes(run.files(), config, &sizes) || UserFilesFit(sizes, record_size)) return;
  // A user may be half added on another node: the counts are taken once more.
  run.lock_retry().WaitAfterRefusedLock();
  run.CheckBreak();
  if (!TakeUserFileSizes(run.files(), config, &sizes) || UserFilesFit(sizes, record_size)) return;
  Halt(kExitUserFilesMismatch, UserFilesMismatchLine(run.files(), config, sizes));
}

}  // namespace kvot
