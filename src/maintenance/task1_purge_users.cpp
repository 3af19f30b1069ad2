// Task 1: the door users are loaded and sorted, and every one whose name checksum is missing
// from USERSIDX.BBS is marked for removal.
//
//   1. title line (log and screen);
//   2. USERSIDX.BBS must open (exit code 4), for Remote Access 1.11 and 2.0 only, and is closed
//      again at once;
//   3. KVOT1.DAT is opened (exit code 5 when it cannot be, or holds no records), locked for one
//      pass (exit code 3), read into UserTable with the count taken once the lock is granted,
//      unlocked and closed;
//   4. the door users' name checksums go into a hash set; USERSIDX.BBS is opened anew (a
//      failure now is a run-time I/O error), so that a file put in its place by a rename since
//      is the one read, and streamed past the set; a user whose checksum no index record holds
//      goes into the plan by position and name;
//   5. a dry run tells the users it would purge; the plan's users are marked and noted, for the
//      pack step (a dry run's pack step tells what it would drop), and the table is sorted by
//      name (the marks travel with the records);
//   6. the counts are shown and the number of marked users logged (a dry run tells it).
#include "maintenance/task1_purge_users.h"

#include <algorithm>
#include <vector>

#include "maintenance/checksum_set.h"
#include "maintenance/failure_lines.h"
#include "maintenance/pass_lock.h"
#include "maintenance/run_exit.h"
#include "maintenance/sorted_users.h"
#include "maintenance/task_lines.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/text_format.h"
#include "shared/night_files.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

// Index records read per system call.
constexpr std::uint32_t kIndexBlockRecords = 4096;

bool ReadsUserFiles(std::uint16_t bbs_software) {
  return bbs_software == kRemoteAccess111 || bbs_software == kRemoteAccess200;
}

// Of the door users' name checksums `wanted`, those that some record of the open USERSIDX.BBS
// holds; `*records` is the number of index records.  The set looked in is the door's (at most
// 1000 names), which stays in the cache however large the BBS is.
ChecksumSet FoundInIndex(RecordFile& index, const ChecksumSet& wanted, std::uint32_t* records) {
  CheckIo(index.SizeInRecords(records));
  ChecksumSet found(wanted.size());
  std::vector<std::uint8_t> block(kIndexBlockRecords * UserIndexRecord::kSize);
  CheckIo(index.Seek(0));
  for (std::uint32_t done = 0; done < *records;) {
    const std::uint32_t count = std::min(kIndexBlockRecords, *records - done);
    CheckIo(index.ReadExact(block.data(), count));
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t crc =
          DecodeFixed32(&block[i * UserIndexRecord::kSize + UserIndexRecord::kNameCrc.offset]);
      if (wanted.Contains(crc)) found.Insert(crc);
    }
    done += count;
  }
  CheckIo(index.Close());
  return found;
}

// Both ends of the task: the users missing on the BBS marked and noted, the table sorted by
// name, and the number of BBS users shown.
void MarkAndSort(RunContext& run, RunState& state, const PurgePlan& plan) {
  UserTable& users = state.users;
  for (const PurgedUser& missing : plan.missing) {
    users.At(static_cast<int>(missing.position)).SetDeleted(1);
    state.purged.push_back(missing);
  }
  MergeSortUsers(users, 1, users.UserCount());
  Show(run,
       "----- " + Decimal(plan.index_records) + " users Found in" + " Remote Access User File");
}

std::string PurgedCount(const PurgePlan& plan) {
  return Decimal(static_cast<long long>(plan.missing.size()));
}

}  // namespace

PurgePlan PlanUserPurge(RunContext& run, RunState& state) {
  LogAndShow(run, "Maintenance Task 1.     Deleting Users Not Found In Users.BBS.");

  const ConfigRecord& config = run.config();
  const std::uint16_t bbs_software = config.BbsSoftware();
  if (ReadsUserFiles(bbs_software)) {
    RecordFile index(run.files());
    const Status rc = OpenUserIndexFile(index, config);
    if (!rc.ok()) Halt(kExitUsersBbsNotFound, FailedFileLine(rc));
    CheckIo(index.Close());
  }

  RecordFile user_file(run.files());
  const Status opened = OpenUserVoteFile(user_file, config);
  if (!opened.ok()) Halt(kExitKvot1NotFound, FailedFileLine(opened));
  if (RecordsNow(user_file) == 0) Halt(kExitKvot1NotFound, NoRecordLine(user_file));
  PassLock lock(user_file);
  LockForPass(run, lock);
  const std::uint32_t records = RecordsNow(user_file);
  if (records == 0) Halt(kExitKvot1NotFound, NoRecordLine(user_file));
  CheckRecordCount(user_file, records, UserTable::kPositions);
  UserTable& users = state.users;
  CheckIo(users.Load(user_file, records));
  Show(run, "----- " + Decimal(records) + " users Found in " + "Votaris User Data File.");
  UnlockAfterPass(lock);
  CheckIo(user_file.Close());

  PurgePlan plan;
  if (ReadsUserFiles(bbs_software)) {
    std::vector<std::uint32_t> checksums;
    ChecksumSet wanted(static_cast<std::size_t>(users.UserCount()));
    for (int j = 1; j <= users.UserCount(); ++j) {
      checksums.push_back(NameCrc32(users.At(j).UserName(), bbs_software));
      wanted.Insert(checksums.back());
    }
    RecordFile index(run.files());
    CheckIo(OpenUserIndexFile(index, config));
    const ChecksumSet on_bbs = FoundInIndex(index, wanted, &plan.index_records);
    // An index without a record is a BBS that is new, another BBS's directory, or a file a
    // crash left empty, not a BBS whose users all left: nobody is purged from it.
    plan.empty_index = plan.index_records == 0;
    for (int j = 1; j <= users.UserCount() && !plan.empty_index; ++j) {
      // Users the door had marked already are checked and counted like any other.
      if (!on_bbs.Contains(checksums[static_cast<std::size_t>(j - 1)])) {
        plan.missing.push_back({static_cast<std::uint32_t>(j), users.At(j).UserName()});
      }
    }
  }
  return plan;
}

void Tell(RunContext& run, RunState& state, PurgePlan& plan) {
  for (const PurgedUser& missing : plan.missing) {
    TellWould(run, "would purge door user \"" + missing.name + "\" (record " +
                       Decimal(missing.position) + " of KVOT1.DAT)");
  }
  MarkAndSort(run, state, plan);
  if (plan.empty_index) {
    run.Tell(std::string(kTaskIndent) + "-----USERSIDX.BBS is empty: no users would be deleted.");
  }
  run.Tell(std::string(kTaskIndent) + "----- " + PurgedCount(plan) + " users would be deleted.");
}

void Apply(RunContext& run, RunState& state, PurgePlan& plan) {
  MarkAndSort(run, state, plan);
  if (plan.empty_index) LogAndShow(run, "-----USERSIDX.BBS is empty: no users deleted.");
  LogAndShow(run, "----- " + PurgedCount(plan) + " Users were deleted.");
}

}  // namespace kvot
