/*
 * Replaces a backup by way of a temporary file in the same directory: the bytes are synced and the
 * file closed before the rename gives them the backup's name, and the directory is synced last so
 * that the rename itself survives a crash.
 */
#include "maintenance/backup_files.h"

#include <string>

#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/file.h"

namespace kvot {

std::string BackupTemporaryPath(const std::string& backup) {
  // The last three characters go, whatever they are, so `backup` has to end in a three-letter
  // extension.
  return backup.substr(0, backup.size() - 3) + "BK$";
}

void WriteBackup(RunContext& run, const char* name, const std::vector<std::uint8_t>& bytes,
                 std::uint32_t mode) {
  const std::string backup = name;
  const std::string temporary = BackupTemporaryPath(backup);
  const std::string data_path = run.config().DataPath();
  File file;
  bool removed_other = false;
  CheckIo(file.CreateNoFollow(data_path + temporary, mode, &removed_other));
  if (removed_other) TellLinkRemoved(run, temporary);
  CheckIo(file.Write(bytes.data(), bytes.size()));
  CheckIo(file.Sync());
  CheckIo(file.Close());
  // Looked at before the rename, which replaces the entry and leaves nothing to report.
  if (KindOfName(data_path + backup) == NameKind::kOther) TellLinkRemoved(run, backup);
  CheckIo(RenameFile(data_path + temporary, data_path + backup));
  CheckIo(SyncDirectoryOf(data_path + backup));
}

}  // namespace kvot
