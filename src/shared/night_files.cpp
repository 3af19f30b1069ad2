/*
 * Opens the user, vote and question files under the configured paths and checks that the two user
 * files belong to the configured version. TakeUserFileSizes gathers the sizes, UserFilesFit
 * compares the record counts they imply, and UserFilesMismatchLine words the result when they
 * disagree. Directory and file name are joined without a separator, so the stored paths must end
 * in their own.
 */
#include "shared/night_files.h"

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "shared/door_files.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// Every value but kRemoteAccess111 reads as 2.0, so the name means something only for a supported
// setting.
std::string VersionName(std::uint16_t bbs_software) {
  return bbs_software == kRemoteAccess111 ? "Remote Access 1.11" : "Remote Access 2.0";
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return Decimal(static_cast<long long>(count)) + " " + (count == 1 ? one : many);
}

}  // namespace

Status OpenUserIndexFile(RecordFile& file, const ConfigRecord& config) {
  return file.Open(config.UserFilesPath() + kUserIndexFileName, UserIndexRecord::kSize,
                   kOpenReadWrite);
}

Status OpenUsersFile(RecordFile& file, const ConfigRecord& config) {
  return file.Open(config.UserFilesPath() + kUsersFileName, BbsUserRecordSize(config.BbsSoftware()),
                   kOpenReadWrite);
}

Status OpenUserVoteFile(RecordFile& file, const ConfigRecord& config) {
  return file.Open(config.DataPath() + kUserVoteFileName, UserVoteRecord::kSize, kOpenReadWrite);
}

Status OpenQuestionFile(RecordFile& file, const ConfigRecord& config) {
  return file.Open(config.DataPath() + kQuestionFileName, QuestionRecord::kSize, kOpenReadWrite);
}

// Whole-number division ignores a partial last record: 3130 bytes at 156 give 20 records, which
// fits an index of 160 bytes (20 x 8). A record size of 0 is refused before it can divide.
bool UserFilesFit(const UserFileSizes& sizes, std::uint16_t record_size) {
  return record_size != 0 &&
         sizes.users_bytes / record_size == sizes.index_bytes / UserIndexRecord::kSize;
}

// The index is not measured once the first size fails, so use `sizes` only when the result is
// true.
bool TakeUserFileSizes(FileSystem& files, const ConfigRecord& config, UserFileSizes* sizes) {
  return FileSize(files, config.UserFilesPath() + kUsersFileName, &sizes->users_bytes) ==
             dos::kOk &&
         FileSize(files, config.UserFilesPath() + kUserIndexFileName, &sizes->index_bytes) ==
             dos::kOk;
}

// Meant for sizes that UserFilesFit has refused; the configured version's record size must not be
// 0, since it divides here.
std::string UserFilesMismatchLine(FileSystem& files, const ConfigRecord& config,
                                  const UserFileSizes& sizes) {
  const std::uint16_t configured = config.BbsSoftware();
  const std::uint16_t record_size = BbsUserRecordSize(configured);
  const std::string users = config.UserFilesPath() + kUsersFileName;
  const std::string index = config.UserFilesPath() + kUserIndexFileName;
  std::string line = "BBS Software is " + VersionName(configured) + ", USERS.BBS records of " +
                     Decimal(record_size) + " bytes, but " + DescribePath(files, users) +
                     " holds " + Count(sizes.users_bytes, "byte", "bytes") + " (" +
                     Count(sizes.users_bytes / record_size, "record", "records");
  if (const std::uint64_t over = sizes.users_bytes % record_size; over != 0) {
    line += " and " + Count(over, "byte", "bytes") + " over";
  }
  line += ") and " + DescribePath(files, index) + " " +
          Count(sizes.index_bytes / UserIndexRecord::kSize, "record", "records");
  // The other version is named only if its record size makes the counts agree: with 1.11
  // configured, 2028 bytes and an index of 16 give 13 records against 2, but 1014 bytes a record
  // gives 2 and 2.
  const std::uint16_t other = configured == kRemoteAccess111 ? kRemoteAccess200 : kRemoteAccess111;
  if (UserFilesFit(sizes, BbsUserRecordSize(other))) {
    line += "; they are the files of " + VersionName(other) + " (" +
            Decimal(BbsUserRecordSize(other)) + " bytes a record)";
  }
  return line;
}

Status MayWriteMaintenanceLog(FileSystem& files, const ConfigRecord& config) {
  // The log is created where it cannot be opened for appending: that is the step that fails.
  return MayWrite(files, config.MaintLogPath(), /*recreates=*/true);
}

}  // namespace kvot
