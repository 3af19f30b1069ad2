// Locked access to the files that the door, the BBS, ztk and kvotcfg share: a lock over a run
// of records with a bounded number of retries.  The file-sharing service that DOS may lack is
// always there on Linux, and shared files are opened in mode 2 (kOpenReadWrite).
//
// Every user locks a whole file: start 1, count = the records in the file at that moment (the
// configuration file with count 1), reads or writes it, and releases the same region.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/record_file.h"

namespace kvot {

// The byte region that a lock of records start .. start+count-1 asks the system for.  Of the
// products start x RecSize and count x RecSize only the low 16 bits are used, and those are
// split into their two bytes: the high byte goes into the high word of the 32-bit value, the low
// byte into its low word.  So the region is in general not the records' own bytes (for the
// configuration file it lies wholly beyond the data); the door locks the very same regions, so
// the rule must stay exactly as it is.  (1, 1, 811) gives offset 196651 and length 196651.
struct LockRegion {
  std::uint32_t offset;
  std::uint32_t length;
  bool operator==(const LockRegion&) const = default;
};
LockRegion RecordLockRegion(std::uint32_t start, std::uint32_t count, std::uint16_t record_size);

// How a program retries a lock: LockRetries extra attempts after the first, and LockWaitUnits
// waits of 500 ms after each failed attempt (also after the last).  Each program keeps one and
// sets it once at start-up with SetLockRetry; until then it is 3 retries of one unit.
class LockRetry {
 public:
  // Waits with `sleeper`.
  explicit LockRetry(Sleeper& sleeper) : sleeper_(&sleeper) {}

  void SetLockRetry(std::int16_t retries, std::int16_t wait_units) {
    retries_ = retries;
    wait_units_ = wait_units;
  }
  std::int16_t LockRetries() const { return retries_; }
  std::int16_t LockWaitUnits() const { return wait_units_; }

  // The wait after a failed attempt: LockWaitUnits x 500 ms, cut short by the break key.
  void WaitAfterRefusedLock() const;

 private:
  Sleeper* sleeper_;
  std::int16_t retries_ = 3;
  std::int16_t wait_units_ = 1;
};

// One attempt to lock the records' region.
bool LockRecordsOnce(RecordFile& file, std::uint32_t start, std::uint32_t count);
// Up to LockRetries + 1 attempts, with the wait after each failed one.  True when the lock was
// obtained.  The break key ends the waiting at once: then the result is false and
// BreakRequested() tells why.
bool LockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count,
                 const LockRetry& retry);
// Releases the region that LockRecords took with the same arguments; one attempt.
bool UnlockRecords(RecordFile& file, std::uint32_t start, std::uint32_t count);

// Locks the file's bytes from 0 through its end and beyond, with the retries and the break
// rule of LockRecords.  That covers every region the record-lock rule can give and the
// records' own bytes, so it excludes the BBS whether it locks a record by its bytes or by the
// rule, and the door's whole-file regions.
bool LockWholeFile(RecordFile& file, const LockRetry& retry);
bool UnlockWholeFile(RecordFile& file);

}  // namespace kvot
