#include "config_editor/configuration_file.h"

#include "config_editor/screen_conventions.h"
#include "platform/cp437.h"
#include "platform/date_picture.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/ui/next_key.h"
#include "platform/window.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

constexpr std::int16_t kLockRetries = 5;
constexpr std::int16_t kLockWaitUnits = 3;
constexpr int kLockTimeoutExitCode = 3;

std::string FileError(std::string_view doing, const std::string& path, int error) {
  return std::string(doing) + " " + DescribePath(path) + ": " + DosErrorDescription(error);
}

// "This file does not exist," / "Would you like to create it ?"; true for Y.
bool AskToCreate(Editor& editor) {
  Window window(editor.screen, WindowOptions{.left = 20,
                                             .top = 10,
                                             .right = 60,
                                             .bottom = 14,
                                             .window_attr = 0x0C,
                                             .frame_attr = 0x0B,
                                             .title_attr = 0x0A,
                                             .explode = true,
                                             .explode_delay_ms = kExplodeDelayMs});
  window.Open();
  window.WriteInterior(1, 1, CenterText("This file does not exist,", 35), 0x0C);
  const std::string question = CenterText("Would you like to create it ?", 35);
  window.WriteInterior(2, 1, question, 0x0C);
  editor.screen.SetCursor(window.interior_top() + 1,
                          window.interior_left() + static_cast<int>(question.size()));
  for (;;) {
    const Key key = NextKey(editor.screen, editor.keys);
    if (editor.keys.quitting()) {
      // Ctrl-C before there is anything to save: the way out is "N".
      editor.keys.Answered();
      window.Close();
      return false;
    }
    if (!key.is_character()) continue;
    const std::uint8_t answer = UpperCase(key.character);
    if (answer == 'Y' || answer == 'N') {
      window.Close();
      return answer == 'Y';
    }
  }
}

}  // namespace

LockRetry EditorLockRetry() {
  LockRetry retry;
  retry.SetLockRetry(kLockRetries, kLockWaitUnits);
  return retry;
}

void LoadConfiguration(Editor& editor) {
  editor.lock_retry = EditorLockRetry();
  RecordFile& file = editor.config_file;
  const std::string& path = editor.config_path;
  editor.config = ConfigRecord::NewConfiguration();

  if (file.Open(path, ConfigRecord::kSize, kOpenReadWrite) != dos::kOk) {
    if (!AskToCreate(editor)) throw EditorExit(0, "", false);
    if (const int rc = file.Create(path, ConfigRecord::kSize); rc != dos::kOk) {
      throw EditorExit(rc, FileError("cannot create", path, rc), true);
    }
    return;
  }

  std::uint32_t records = 0;
  if (const int rc = file.SizeInRecords(&records); rc != dos::kOk) {
    throw EditorExit(rc, FileError("cannot read", path, rc), true);
  }
  // An empty file is a new configuration.  So is a file too short to hold the record; it is
  // not cut here, so that nothing is lost unless the user saves.
  if (records == 0) return;

  if (!LockRecords(file, 1, 1, editor.lock_retry)) {
    throw EditorExit(
        0, "File Lock Timeout. " + DescribePath(path) + " is locked by another program.", false);
  }
  ConfigRecord record;
  int rc = file.Seek(0);
  if (rc == dos::kOk) rc = file.ReadExact(record.bytes().data(), 1);
  if (rc != dos::kOk) {
    UnlockRecords(file, 1, 1);
    throw EditorExit(rc, FileError("cannot read", path, rc), true);
  }
  if (!UnlockRecords(file, 1, 1)) {
    throw EditorExit(
        0, "File Lock Timeout. " + DescribePath(path) + " is locked by another program.", false);
  }
  editor.config = record;
}

void SaveConfiguration(Editor& editor) {
  RecordFile& file = editor.config_file;
  const std::string& path = editor.config_path;
  // The file opened at loading may since have been removed, or replaced by a rename (a restore,
  // rsync): the save goes to the file the name refers to now, created when it is missing.
  file.Close();
  if (const int rc = file.OpenOrCreate(path, ConfigRecord::kSize); rc != dos::kOk) {
    throw EditorExit(rc, FileError("cannot open", path, rc) + "; the configuration was not saved.",
                     true);
  }
  if (!LockRecords(file, 1, 1, editor.lock_retry)) {
    file.Close();
    throw EditorExit(kLockTimeoutExitCode,
                     "File Lock Timeout. " + DescribePath(path) +
                         " is locked by another program; the configuration was not saved.",
                     true);
  }
  // Written over the old record in place and only then cut after it: a crash or a full disk on
  // the way never leaves an empty configuration behind.
  int rc = file.Seek(0);
  if (rc == dos::kOk) rc = file.WriteRecords(editor.config.bytes().data(), 1);
  if (rc == dos::kOk) rc = file.Truncate();
  if (rc == dos::kOk) rc = file.file().Sync();
  if (rc != dos::kOk) {
    UnlockRecords(file, 1, 1);
    file.Close();
    throw EditorExit(rc, FileError("cannot write", path, rc) + "; the configuration was not saved.",
                     true);
  }
  const bool unlocked = UnlockRecords(file, 1, 1);
  file.Close();
  // The record is on disk; a release that fails ends the editor at once, as the door's
  // programs do.
  if (!unlocked) throw EditorExit(0, "", false);
}

void CloseWithoutSaving(Editor& editor) { editor.config_file.Close(); }

}  // namespace kvot
