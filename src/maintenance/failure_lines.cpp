/*
 * Builds the sentences that say which file a failure concerned and why. Most functions only return
 * text for the caller to use, while CheckRecordCount raises the run-time error itself. Both
 * timeout lines take their figures from AttemptsOf, so they count tries and time alike.
 */
#include "maintenance/failure_lines.h"

#include "maintenance/run_exit.h"
#include "platform/status.h"
#include "platform/text_format.h"

namespace kvot {
namespace {

constexpr int kWaitUnitMilliseconds = 500;

std::string Named(const RecordFile& file) {
  return DescribeNamedFile(file.name(), file.file().host_path());
}

// "6 attempts in 9 seconds": how long LockRecords tried.
std::string AttemptsOf(const LockRetry& retry) {
  const int attempts = retry.LockRetries() + 1;
  // Every attempt, the last included, is counted with a full wait: 5 retries at 3 units give 6 * 3
  // * 500 = 9000, told as 9 seconds.
  const int milliseconds = attempts * retry.LockWaitUnits() * kWaitUnitMilliseconds;
  // The product is a multiple of 500, so a remainder can only be half a second: 1500 gives "1.5".
  // Another unit length would break this.
  return Decimal(attempts) + (attempts == 1 ? " attempt" : " attempts") + " in " +
         Decimal(milliseconds / 1000) + (milliseconds % 1000 != 0 ? ".5" : "") + " seconds";
}

}  // namespace

std::string LockTimeoutLine(const RecordFile& file, const LockRetry& retry) {
  return "cannot lock " + Named(file) + ": another program kept it locked through " +
         AttemptsOf(retry);
}

std::string RunLockTimeoutLine(const File& file, const LockRetry& retry) {
  return "cannot take the run lock in " + DescribeNamedFile(file.name(), file.host_path()) +
         ": another ztk, or a program that locks the whole file, held the data directory through " +
         AttemptsOf(retry);
}

std::string UnlockFailedLine(const RecordFile& file) {
  return "cannot unlock " + Named(file) + ": the lock was no longer held";
}

std::string NoRecordLine(const RecordFile& file) {
  std::uint64_t size = 0;
  file.file().Size(&size);
  return Named(file) + " holds " + Decimal(static_cast<long long>(size)) +
         " bytes, not one whole record of " + Decimal(file.record_size()) + " bytes";
}

std::string CutShortLine(const RecordFile& file) {
  return "cannot read " + Named(file) + ": another program cut it short during the pass";
}

void CheckRecordCount(const RecordFile& file, std::uint32_t count, int positions,
                      CodeLocation where) {
  // A count equal to `positions` still fits; `positions` must not be negative, or the cast makes
  // it huge.
  if (count <= static_cast<std::uint32_t>(positions)) return;
  RunError(kRangeCheckError,
           Named(file) + " holds " + Decimal(static_cast<long long>(count)) +
               " records; there is room for " + Decimal(positions),
           where);
}

}  // namespace kvot
