// Before any task writes, the Remote Access user files must be those of the configured "BBS
// Software" (shared/night_files.h tells how the sizes show it).  Since a node adding a user
// writes USERS.BBS a moment before USERSIDX.BBS, counts that disagree are taken again once after
// the lock retry's wait before the run is ended.
#pragma once

#include "maintenance/run_context.h"
#include "shared/night_files.h"

namespace kvot {

// Ends the run with exit code 8, and a line that names the setting, the record size and the
// counts found, when the files do not fit the configured version.  Nothing is checked for a
// BbsSoftware other than 1 or 2 (no user file is used then), nor when a file cannot be looked at
// (the task that opens it ends the run with exit code 4).
void CheckUserFiles(RunContext& run);

}  // namespace kvot
