// The previous generation of the door's data files, KVOT1.BAK and KVOT2.BAK in DataPath, which
// every pack step that changes the files writes first: copied back, they undo one night's pack.
//
// Each backup is written under a temporary name (KVOT1.BK$, KVOT2.BK$), flushed, and renamed
// over the previous backup, so that there is always one whole generation.  The temporary is
// created afresh with the data file's permission bits, never through a link someone planted at
// its name; the rename replaces whatever has the backup's name, a link included, without
// following it.  A link found at either name is told in the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/run_context.h"

namespace kvot {

inline constexpr const char* kUserBackupFileName = "KVOT1.BAK";
inline constexpr const char* kQuestionBackupFileName = "KVOT2.BAK";

// The name a backup is written under before it is renamed: KVOT1.BAK's is KVOT1.BK$.
std::string BackupTemporaryPath(const std::string& backup);

// Whether the backups must stay as they are because a journal that an earlier run set aside,
// KVOTZTK.BAD, is newer than they are: they may be the last files a sound night left, so no
// night replaces them until the sysop has compared the data files with them and removed
// KVOTZTK.BAD.  When they stay, the log (or a dry run's output) tells so in one line.
bool BackupsHeldForSetAsideJournal(RunContext& run);

// Writes `bytes` as the backup named `name` in DataPath, with the permission bits `mode`.
void WriteBackup(RunContext& run, const char* name, const std::vector<std::uint8_t>& bytes,
                 std::uint32_t mode);

}  // namespace kvot
