/*
 * Locks a data file's records from the first on and keeps the count, so that Unlock releases the
 * same range.
 */
#include "maintenance/run_state.h"

#include "shared/locked_file.h"

namespace kvot {

bool HeldDataFile::Lock(std::uint32_t count) {
  if (!LockRecords(file_, 1, count)) return false;
  locked_count_ = count;
  return true;
}

bool HeldDataFile::Unlock() { return UnlockRecords(file_, 1, locked_count_); }

int HeldDataFile::Close() { return file_.Close(); }

}  // namespace kvot
