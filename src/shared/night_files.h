// What a maintenance night needs of the tree that a configuration names, and the checks of it
// that are made before anything is written: ztk makes them on every night (the dry run
// included), and `kvotcfg --check` makes the same ones, so that a tree the editor passes is one
// the night can run on.
//
// The user files must be those of the configured "BBS Software": USERS.BBS must hold one whole
// record of that version's size (Remote Access 1.11: 156 bytes, 2.0: 1014) for every record of
// USERSIDX.BBS (8 bytes each), as Remote Access keeps them.  With the wrong setting, Task 1
// would compute every name checksum the other version's way and purge every door user, and
// Task 2 would write flag bytes into the middle of the BBS's records.
//
// The counts tell the versions apart where the sizes alone cannot: a USERS.BBS of 2028 bytes
// divides by both sizes, but it is 13 records of 1.11 or 2 of 2.0, and only one of those is the
// index's count.  For n index records, the files of 2.0 hold 6.5 n records of 1.11, and those
// of 1.11 hold n / 6.5 records of 2.0, so for any n above 0 the wrong version never fits, and a
// partial record at the end (which no pass reads) does not make it fit.  Only empty files fit
// both versions, and nothing can be harmed in them; one empty file beside one that is not is a
// mismatch, since it tells nothing of the version.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record_file.h"
#include "shared/config_record.h"

namespace kvot {

// The files a night opens, opened as it opens them: in open mode 2 (read and write) with their
// record sizes.  Each returns ok or the failure of the open.
//   USERSIDX.BBS in UserFilesPath (Task 1; a failure ends the night with exit code 4);
Status OpenUserIndexFile(RecordFile& file, const ConfigRecord& config);
//   USERS.BBS in UserFilesPath with the records of BbsSoftware (Task 2; exit code 4 too); only
//   for a BbsSoftware of 1 or 2, the only ones whose user files the night reads;
Status OpenUsersFile(RecordFile& file, const ConfigRecord& config);
//   KVOT1.DAT in DataPath (Task 1; exit code 5, also when it holds no whole record);
Status OpenUserVoteFile(RecordFile& file, const ConfigRecord& config);
//   KVOT2.DAT in DataPath (Task 2; the night ends with the DOS error).
Status OpenQuestionFile(RecordFile& file, const ConfigRecord& config);

// The sizes the user files check compares.
struct UserFileSizes {
  std::uint64_t users_bytes = 0;  // USERS.BBS
  std::uint64_t index_bytes = 0;  // USERSIDX.BBS
};

// Whether the sizes are those of the version with USERS.BBS records of `record_size` bytes: as
// many whole records in USERS.BBS as USERSIDX.BBS holds.
bool UserFilesFit(const UserFileSizes& sizes, std::uint16_t record_size);

// Both sizes; false when a file cannot be looked at (the task that opens it tells why).
bool TakeUserFileSizes(FileSystem& files, const ConfigRecord& config, UserFileSizes* sizes);

// The line of a mismatch: the setting, the record size and the counts found, and the other
// version when the files are that one's.
std::string UserFilesMismatchLine(FileSystem& files, const ConfigRecord& config,
                                  const UserFileSizes& sizes);

// Whether the night can write its log at MaintLogPath: append to it, or create it where it is
// missing (its directory must exist and take new files).  Ok, or the failure of the open or
// create that the night would meet.  Nothing is opened or written.
Status MayWriteMaintenanceLog(FileSystem& files, const ConfigRecord& config);

}  // namespace kvot
