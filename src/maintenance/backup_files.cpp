#include "maintenance/backup_files.h"

#include <algorithm>
#include <string>

#include "maintenance/maintenance_journal.h"
#include "maintenance/run_exit.h"
#include "maintenance/task_lines.h"
#include "platform/file.h"

namespace kvot {

std::string BackupTemporaryPath(const std::string& backup) {
  return backup.substr(0, backup.size() - 3) + "BK$";
}

bool BackupsHeldForSetAsideJournal(RunContext& run) {
  const std::string data_path = run.config().DataPath();
  std::int64_t set_aside = 0;
  if (KindOfName(data_path + kSetAsideJournalFileName) == NameKind::kMissing) return false;
  CheckIo(ModifiedAt(data_path + kSetAsideJournalFileName, &set_aside));
  bool any = false;
  std::int64_t newest = 0;
  for (const char* name : {kUserBackupFileName, kQuestionBackupFileName}) {
    if (KindOfName(data_path + name) == NameKind::kMissing) continue;
    std::int64_t modified = 0;
    CheckIo(ModifiedAt(data_path + name, &modified));
    newest = any ? std::max(newest, modified) : modified;
    any = true;
  }
  if (!any || set_aside <= newest) return false;
  LogAndShow(run, std::string("-----") + kUserBackupFileName + " and " + kQuestionBackupFileName +
                      " kept: " + kSetAsideJournalFileName +
                      " is newer; remove it once the data files are compared with them.");
  return true;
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
  if (KindOfName(data_path + backup) == NameKind::kOther) TellLinkRemoved(run, backup);
  CheckIo(RenameFile(data_path + temporary, data_path + backup));
  CheckIo(SyncDirectoryOf(data_path + backup));
}

}  // namespace kvot
