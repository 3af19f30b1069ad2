/*
 * Works out how many whole records each of the two user files holds from their sizes alone, and
 * halts the run when the counts still disagree on a second look. CheckUserFiles drives it: the
 * same UserFilesFit judges the first sizes, the sizes after the wait and, while the mismatch line
 * is built, the other version's record size. No record is read, so the check takes no file lock.
 */
#include "maintenance/user_files_check.h"

#include "maintenance/run_exit.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

std::string VersionName(std::uint16_t bbs_software) {
  return bbs_software == kRemoteAccess111 ? "Remote Access 1.11" : "Remote Access 2.0";
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return Decimal(static_cast<long long>(count)) + " " + (count == 1 ? one : many);
}

// Both sizes, or false when a file cannot be looked at.
bool TakeSizes(const ConfigRecord& config, UserFileSizes* sizes) {
  return FileSize(config.UserFilesPath() + kUsersFileName, &sizes->users_bytes) == dos::kOk &&
         FileSize(config.UserFilesPath() + kUserIndexFileName, &sizes->index_bytes) == dos::kOk;
}

}  // namespace

bool UserFilesFit(const UserFileSizes& sizes, std::uint16_t record_size) {
  // The zero test comes first because the division after it would otherwise fail. Remainders drop
  // out: 2030 bytes at 1014 a record count as 2 and fit an index of 16 bytes.
  return record_size != 0 &&
         sizes.users_bytes / record_size == sizes.index_bytes / UserIndexRecord::kSize;
}

// Needs a configured version with a nonzero record size, since it divides by that size untested;
// CheckUserFiles returns early for the others.
std::string UserFilesMismatchLine(const ConfigRecord& config, const UserFileSizes& sizes) {
  const std::uint16_t configured = config.BbsSoftware();
  const std::uint16_t record_size = BbsUserRecordSize(configured);
  const std::string users = config.UserFilesPath() + kUsersFileName;
  const std::string index = config.UserFilesPath() + kUserIndexFileName;
  std::string line = "BBS Software is " + VersionName(configured) + ", USERS.BBS records of " +
                     Decimal(record_size) + " bytes, but " + DescribePath(users) + " holds " +
                     Count(sizes.users_bytes, "byte", "bytes") + " (" +
                     Count(sizes.users_bytes / record_size, "record", "records");
  if (const std::uint64_t over = sizes.users_bytes % record_size; over != 0) {
    line += " and " + Count(over, "byte", "bytes") + " over";
  }
  line += ") and " + DescribePath(index) + " " +
          Count(sizes.index_bytes / UserIndexRecord::kSize, "record", "records");
  // With 1.11 configured, 2028 bytes make 13 records against 2 in a 16-byte index; at 1014 bytes
  // they make 2, so the line names 2.0.
  const std::uint16_t other = configured == kRemoteAccess111 ? kRemoteAccess200 : kRemoteAccess111;
  if (UserFilesFit(sizes, BbsUserRecordSize(other))) {
    line += "; they are the files of " + VersionName(other) + " (" +
            Decimal(BbsUserRecordSize(other)) + " bytes a record)";
  }
  return line;
}

void CheckUserFiles(RunContext& run) {
  const ConfigRecord& config = run.config();
  const std::uint16_t record_size = BbsUserRecordSize(config.BbsSoftware());
  if (record_size == 0) return;
  UserFileSizes sizes;
  if (!TakeSizes(config, &sizes) || UserFilesFit(sizes, record_size)) return;
  // A user may be half added on another node: the counts are taken once more.
  run.lock_retry().WaitAfterRefusedLock();
  run.CheckBreak();
  // The second look overwrites the first sizes, so the line given to Halt shows the latest counts.
  if (!TakeSizes(config, &sizes) || UserFilesFit(sizes, record_size)) return;
  Halt(kExitUserFilesMismatch, UserFilesMismatchLine(config, sizes));
}

}  // namespace kvot
