// Before any task writes, the Remote Access user files must be those of the configured "BBS
// Software": USERS.BBS must hold one whole record of that version's size (Remote Access 1.11:
// 156 bytes, 2.0: 1014) for every record of USERSIDX.BBS (8 bytes each), as Remote Access keeps
// them.  With the wrong setting, Task 1 would compute every name checksum the other version's
// way and purge every door user, and Task 2 would write flag bytes into the middle of the BBS's
// records.
//
// The counts tell the versions apart where the sizes alone cannot: a USERS.BBS of 2028 bytes
// divides by both sizes, but it is 13 records of 1.11 or 2 of 2.0, and only one of those is the
// index's count.  For n index records, the files of 2.0 hold 6.5 n records of 1.11, and those
// of 1.11 hold n / 6.5 records of 2.0, so for any n above 0 the wrong version never fits, and a
// partial record at the end (which no pass reads) does not make it fit.  Only empty files fit
// both versions, and nothing can be harmed in them; one empty file beside one that is not is a
// mismatch, since it tells nothing of the version.  Since a node adding a user writes USERS.BBS
// a moment before USERSIDX.BBS, counts that disagree are taken again once after the lock
// retry's wait before the run is ended.
#pragma once

#include <cstdint>
#include <string>

#include "maintenance/run_context.h"

namespace kvot {

// The sizes the check compares.
struct UserFileSizes {
  std::uint64_t users_bytes = 0;  // USERS.BBS
  std::uint64_t index_bytes = 0;  // USERSIDX.BBS
};

// Whether the sizes are those of the version with USERS.BBS records of `record_size` bytes: as
// many whole records in USERS.BBS as USERSIDX.BBS holds.
bool UserFilesFit(const UserFileSizes& sizes, std::uint16_t record_size);

// Ends the run with exit code 8, and a line that names the setting, the record size and the
// counts found, when the files do not fit the configured version.  Nothing is checked for a
// BbsSoftware other than 1 or 2 (no user file is used then), nor when a file cannot be looked at
// (the task that opens it ends the run with exit code 4).
void CheckUserFiles(RunContext& run);

// The line of a mismatch, for the exit handler.
std::string UserFilesMismatchLine(const ConfigRecord& config, const UserFileSizes& sizes);

}  // namespace kvot
