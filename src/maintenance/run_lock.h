// One maintenance run at a time per DataPath: each run holds, from its start to its end, a lock
// of one byte of KVOT1.DAT at 4 GiB.  No DOS program can take it (no DOS offset reaches that
// far, and the record-lock rule gives regions below 32 MiB), so the door and the BBS never wait
// for it; a second ztk started at the same moment (cron and the timer, or a run by hand) waits
// for it with the usual retries and then ends with 3, having changed nothing.
#pragma once

#include <cstdint>

#include "maintenance/run_context.h"
#include "platform/file.h"

namespace kvot {

inline constexpr std::uint64_t kRunLockOffset = std::uint64_t{1} << 32;

class RunLock {
 public:
  // A lock of KVOT1.DAT in `files`.
  explicit RunLock(FileSystem& files) : file_(files) {}

  // Opens KVOT1.DAT and takes the lock with LockRecords' attempts and waits: exit code 3 when
  // another run (or a program that locks the whole of KVOT1.DAT) holds it throughout, with a
  // line that names KVOT1.DAT and says so; 255 when the break key cuts the waiting short.  Without
  // a KVOT1.DAT to open there is no lock to take: Task 1 then ends the run with 5 before anything
  // is written.  A dry run takes no lock, so that it never holds
  // up a real run; it only looks, with the same attempts and waits, and ends as a run would
  // when a real run holds the lock throughout.
  void Take(RunContext& run);

 private:
  File file_;
};

}  // namespace kvot
