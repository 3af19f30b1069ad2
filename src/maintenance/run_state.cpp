#include "maintenance/run_state.h"

#include "platform/dos_error.h"
#include "shared/locked_file.h"

namespace kvot {

bool HeldDataFile::Lock(std::uint32_t count) {
  if (!LockRecords(file_, 1, count)) return false;
  locked_ = true;
  locked_count_ = count;
  return true;
}

bool HeldDataFile::Unlock() {
  if (!UnlockRecords(file_, 1, locked_count_)) return false;
  locked_ = false;
  return true;
}

int HeldDataFile::Close() {
  locked_ = false;
  return file_.Close();
}

}  // namespace kvot
