/*
 * Locks shared files with a bounded number of tries. LockRecords and LockWholeFile both hand a
 * single attempt to RetryLock, which waits through LockRetry after each refusal and gives up on
 * the break key. Record locks and their release derive the region through RecordLockRegion.
 */
#include "shared/locked_file.h"

#include "platform/break_key.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/file.h"

namespace kvot {
namespace {

constexpr unsigned kWaitUnitMilliseconds = 500;

// Bits above the low 16 are dropped first: 1000 records of 67 bytes make 67000 (0x105B8), of which
// 0x05B8 remains and becomes 0x000500B8.
std::uint32_t SplitLow16(std::uint32_t product) {
  const std::uint32_t low16 = product & 0xFFFF;
  return ((low16 >> 8) << 16) | (low16 & 0xFF);
}

// Up to LockRetries + 1 calls of `attempt`, with the wait after each refused one; the break key
// ends the retries at once.
template <class Attempt>
bool RetryLock(const LockRetry& retry, Attempt attempt) {
  for (int tries = 0; tries <= retry.LockRetries(); ++tries) {
    if (attempt()) return true;
    retry.WaitAfterRefusedLock();
    // Checked only after a refusal, so a lock already obtained is still reported as true.
    if (BreakRequested()) return false;
  }
  return false;
}

}  // namespace

LockRegion RecordLockRegion(std::uint32_t start, std::uint32_t count, std::uint16_t record_size) {
  return LockRegion{SplitLow16(start * record_size), SplitLow16(count * record_size)};
}

bool LockRecordsOnce(RecordFile& file, std::uint32_t start, std::uint32_t count) {
  const LockRegion region = RecordLockRegion(start, count, file.record_size());
  return file.file().LockRegion(region.offset, region.length) == dos::kOk;
}

bool LockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count,
                 const LockRetry& retry) {
  return RetryLock(retry, [&] { return LockRecordsOnce(file, start, count); });
}

void LockRetry::WaitAfterRefusedLock() const {
  for (int unit = 0; unit < wait_units_ && !BreakRequested(); ++unit) {
    sleeper_->SleepMilliseconds(kWaitUnitMilliseconds);
  }
}

bool LockWholeFile(RecordFile& file, const LockRetry& retry) {
  return RetryLock(retry, [&] { return file.file().LockRegion(0, kThroughEndOfFile) == dos::kOk; });
}

bool UnlockWholeFile(RecordFile& file) {
  return file.file().UnlockRegion(0, kThroughEndOfFile) == dos::kOk;
}

// The region is computed afresh, so pass the count used for locking even if the file has grown
// since; another count can name another region.
bool UnlockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count) {
  const LockRegion region = RecordLockRegion(start, count, file.record_size());
  return file.file().UnlockRegion(region.offset, region.length) == dos::kOk;
}

}  // namespace kvot
