// Task 1: the door users are loaded and sorted, and every one whose name checksum is missing
// from USERSIDX.BBS is marked for removal.
//
//   1. title line (log and screen);
//   2. USERSIDX.BBS must open (exit code 4), for Remote Access 1.11 and 2.0 only;
//   3. KVOT1.DAT is opened (exit code 5 when it cannot be, or holds no records), locked over
//      all its records (exit code 3) and read into UserTable; it stays locked for Task 4;
//   4. the table is sorted by name;
//   5. the index's name checksums are read into a hash set, and each door user's checksum is
//      looked up in it;
//   6. the counts are shown and the number of marked users logged.
#include "maintenance/task1_purge_users.h"

#include <algorithm>
#include <vector>

#include "maintenance/checksum_set.h"
#include "maintenance/run_exit.h"
#include "maintenance/sorted_users.h"
#include "maintenance/task_lines.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// Index records read per system call.
constexpr std::uint32_t kIndexBlockRecords = 4096;

bool ReadsUserFiles(std::uint16_t bbs_software) {
  return bbs_software == kRemoteAccess111 || bbs_software == kRemoteAccess200;
}

// The name checksums of every USERSIDX.BBS record; `*records` is their number.
ChecksumSet ReadNameChecksums(const std::string& path, std::uint32_t* records) {
  SetOpenMode(kOpenReadWrite);
  RecordFile index;
  CheckIo(index.Open(path, UserIndexRecord::kSize, OpenMode()));
  CheckIo(index.SizeInRecords(records));
  // A damaged, huge index grows the set as it is read rather than reserving room up front.
  ChecksumSet checksums(std::min<std::uint32_t>(*records, 1u << 17));
  std::vector<std::uint8_t> block(kIndexBlockRecords * UserIndexRecord::kSize);
  UserIndexRecord record;
  for (std::uint32_t done = 0; done < *records;) {
    const std::uint32_t count = std::min(kIndexBlockRecords, *records - done);
    CheckIo(index.ReadExact(block.data(), count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::copy_n(block.begin() + i * UserIndexRecord::kSize, UserIndexRecord::kSize,
                  record.bytes().begin());
      checksums.Insert(record.NameCrc());
    }
    done += count;
  }
  CheckIo(index.Close());
  return checksums;
}

}  // namespace

void PurgeMissingUsers(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 1.     Deleting Users Not Found In Users.BBS.");

  const ConfigRecord& config = run.config();
  const std::uint16_t bbs_software = config.BbsSoftware();
  const std::string index_path = config.UserFilesPath() + kUserIndexFileName;
  if (ReadsUserFiles(bbs_software)) {
    SetOpenMode(kOpenReadWrite);
    RecordFile index;
    if (index.Open(index_path, UserIndexRecord::kSize, OpenMode()) != dos::kOk)
      Halt(kExitUsersBbsNotFound);
    index.Close();
  }

  SetOpenMode(kOpenReadWrite);
  HeldDataFile& user_file = state.user_file;
  if (user_file.file().Open(config.DataPath() + kUserVoteFileName, UserVoteRecord::kSize,
                            OpenMode()) != dos::kOk) {
    Halt(kExitKvot1NotFound);
  }
  std::uint32_t records = 0;
  CheckIo(user_file.file().SizeInRecords(&records));
  if (records == 0) Halt(kExitKvot1NotFound);
  if (!user_file.Lock(records)) Halt(kExitLockTimeout);
  UserTable& users = state.users;
  CheckIo(users.Load(user_file.file(), records));
  Show(run, "----- " + Decimal(records) + " users Found in " + "Votaris User Data File.");

  MergeSortUsers(users, 1, users.UserCount());

  std::uint32_t index_records = 0;
  int deleted = 0;
  if (ReadsUserFiles(bbs_software)) {
    const ChecksumSet on_bbs = ReadNameChecksums(index_path, &index_records);
    for (int j = 1; j <= users.UserCount(); ++j) {
      UserVoteRecord& user = users.At(j);
      // Users the door had marked already are checked and counted like any other.
      if (!on_bbs.Contains(NameCrc32(user.UserName(), bbs_software))) {
        user.SetDeleted(1);
        ++deleted;
      }
    }
  }
  Show(run, "----- " + Decimal(index_records) + " users Found in" + " Remote Access User File");
  LogAndShow(run, "----- " + Decimal(deleted) + " Users were deleted.");
}

}  // namespace kvot
