#include "shared/locked_file.h"

#include "platform/break_key.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

constexpr unsigned kWaitUnitMilliseconds = 500;

// The file-sharing service is always present on Linux.
constexpr bool kShareInstalled = true;

bool g_share_installed = kShareInstalled;
std::uint8_t g_open_mode = kOpenReadWrite;
std::int16_t g_lock_retries = 3;
std::int16_t g_lock_wait_units = 1;

std::uint32_t SplitLow16(std::uint32_t product) {
  const std::uint32_t low16 = product & 0xFFFF;
  return ((low16 >> 8) << 16) | (low16 & 0xFF);
}

// Up to LockRetries + 1 calls of `attempt`, with the wait after each refused one; the break key
// ends the retries at once.
template <class Attempt>
bool RetryLock(Attempt attempt) {
  int tries = 0;
  bool locked = false;
  while (!locked) {
    if (tries > g_lock_retries) return false;
    ++tries;
    locked = g_share_installed ? attempt() : true;
    if (!locked) {
      WaitAfterRefusedLock();
      if (BreakRequested()) return false;
    }
  }
  return true;
}

}  // namespace

LockRegion RecordLockRegion(std::uint32_t start, std::uint32_t count, std::uint16_t record_size) {
  return LockRegion{SplitLow16(start * record_size), SplitLow16(count * record_size)};
}

void InitializeLocking() {
  g_share_installed = kShareInstalled;
  g_open_mode = kOpenReadWrite;
  g_lock_retries = 3;
  g_lock_wait_units = 1;
}

void SetLockRetry(std::int16_t retries, std::int16_t wait_units) {
  g_lock_retries = retries;
  g_lock_wait_units = wait_units;
}

std::int16_t LockRetries() { return g_lock_retries; }
std::int16_t LockWaitUnits() { return g_lock_wait_units; }

void SetOpenMode(std::uint8_t mode) {
  if (g_share_installed && IsValidOpenMode(mode)) g_open_mode = mode;
}

std::uint8_t OpenMode() { return g_open_mode; }

bool LockRecordsOnce(RecordFile& file, std::uint32_t start, std::uint32_t count) {
  const LockRegion region = RecordLockRegion(start, count, file.record_size());
  return file.file().LockRegion(region.offset, region.length) == dos::kOk;
}

bool LockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count) {
  return RetryLock([&] { return LockRecordsOnce(file, start, count); });
}

void WaitAfterRefusedLock() {
  for (int unit = 0; unit < g_lock_wait_units && !BreakRequested(); ++unit) {
    SleepMilliseconds(kWaitUnitMilliseconds);
  }
}

bool LockWholeFile(RecordFile& file) {
  return RetryLock([&] { return file.file().LockRegion(0, kThroughEndOfFile) == dos::kOk; });
}

bool UnlockWholeFile(RecordFile& file) {
  if (!g_share_installed) return true;
  return file.file().UnlockRegion(0, kThroughEndOfFile) == dos::kOk;
}

bool UnlockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count) {
  if (!g_share_installed) return true;
  const LockRegion region = RecordLockRegion(start, count, file.record_size());
  return file.file().UnlockRegion(region.offset, region.length) == dos::kOk;
}

}  // namespace kvot
