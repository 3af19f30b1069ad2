#include "config_editor/configuration_file.h"

#include <algorithm>
#include <optional>

#include "config_editor/screen_conventions.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "platform/ui/next_key.h"
#include "platform/window.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

constexpr std::int16_t kLockRetries = 5;
constexpr std::int16_t kLockWaitUnits = 3;
constexpr int kLockTimeoutExitCode = 3;

// "cannot open C:\KVOT\KVOT.CFG: access denied": what was being done to the file, and the DOS
// meaning of its failure, as the editor has always told it.
std::string FileError(FileSystem& files, std::string_view doing, const std::string& path,
                      const Status& failure) {
  return std::string(doing) + " " + DescribePath(files, path) + ": " + failure.DosMeaning();
}

// The file's name as the create dialogue's title shows it: as it was given, in CP437, its start
// left out when it is too long for the window's top border.
std::string DialogueTitle(const std::string& path) {
  constexpr std::size_t kRoom = 35;
  std::string shown;
  for (std::size_t at = 0; at < path.size();) {
    char32_t code_point = 0;
    const std::size_t length =
        std::max<std::size_t>(1, DecodeUtf8(std::string_view(path).substr(at), &code_point));
    at += length;
    const std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
    shown.push_back(static_cast<char>(byte && *byte >= 0x20 ? *byte : '?'));
  }
  if (shown.size() > kRoom) shown = "..." + shown.substr(shown.size() - (kRoom - 3));
  return " " + shown + " ";
}

// "This file does not exist," / "Would you like to create it ?", with the file named in the
// window's top border; true for Y.
bool AskToCreate(Editor& editor) {
  Window window(editor.screen, WindowOptions{.left = 20,
                                             .top = 10,
                                             .right = 60,
                                             .bottom = 14,
                                             .window_attr = 0x0C,
                                             .frame_attr = 0x0B,
                                             .title_attr = 0x0A,
                                             .title = DialogueTitle(editor.config_path),
                                             .explode = true,
                                             .explode_delay_ms = kExplodeDelayMs,
                                             .sleeper = &editor.env.sleeper});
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

std::string NotSaved(FileSystem& files, std::string_view doing, const std::string& path,
                     const Status& failure) {
  return FileError(files, doing, path, failure) + "; the configuration was not saved.";
}

// The new file of a save, beside the one it replaces: "kcfg3fa0.tmp", a name that the DOS
// programs sharing the directory can show.
constexpr std::string_view kReplacementPrefix = "kcfg";
constexpr std::string_view kReplacementExtension = ".tmp";
// How often the name may be found to hold another file once its lock was granted (another
// save renamed its file over it meanwhile) before the save gives up.
constexpr int kNameAttempts = 8;

// The directory part of `path`, with its separator ("" for none).
std::string DirectoryPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  return HasDriveLetter(path) ? path.substr(0, 2) : std::string();
}

// Opens and locks the file that the configuration's name refers to, checking once the lock is
// granted that the name still refers to it.  False when there is no file of that name.
bool LockCurrentFile(Editor& editor, RecordFile& current) {
  FileSystem& files = editor.env.files;
  const std::string& path = editor.config_path;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const Status rc = current.Open(path, ConfigRecord::kSize, kOpenReadWrite);
    if (rc == dos::kFileNotFound) return false;
    if (!rc.ok()) throw EditorExit(rc, NotSaved(files, "cannot open", path, rc), true);
    if (!LockRecords(current, 1, 1, editor.lock_retry)) {
      current.Close();
      throw EditorExit(kLockTimeoutExitCode,
                       "File Lock Timeout. " + DescribePath(files, path) +
                           " is locked by another program; the configuration was not saved.",
                       true);
    }
    FileOwner owner;
    std::uint64_t named = 0;
    if (current.file().Owner(&owner) == dos::kOk && FileIdOfName(files, path, &named) == dos::kOk &&
        named == owner.id) {
      return true;
    }
    current.Close();
  }
  throw EditorExit(kLockTimeoutExitCode,
                   "File Lock Timeout. " + DescribePath(files, path) +
                       " was replaced again and again while waiting for its lock; the "
                       "configuration was not saved.",
                   true);
}

// Writes the record over the old one in the locked file and cuts the file after it, for a file
// that cannot be replaced by a new one.  The file is never empty on disk on the way.
void WriteInPlace(Editor& editor, RecordFile& file) {
  FileSystem& files = editor.env.files;
  const std::string& path = editor.config_path;
  Status rc = file.Seek(0);
  if (rc.ok()) rc = file.WriteRecords(editor.config.bytes().data(), 1);
  if (rc.ok()) rc = file.Truncate();
  if (rc.ok()) rc = file.file().Sync();
  // The name of a file that the create dialogue has just made is on disk only with its directory.
  if (rc.ok()) rc = SyncDirectoryOf(files, path);
  if (!rc.ok()) {
    file.Close();
    throw EditorExit(rc, NotSaved(files, "cannot write", path, rc), true);
  }
  const bool unlocked = UnlockRecords(file, 1, 1);
  file.Close();
  if (!unlocked) throw EditorExit(0, "", false);
}

// The owner of the locked file that the configuration's name refers to, and the file that the
// name's links lead to, where its replacement goes.
void LookAtCurrentFile(Editor& editor, RecordFile& current, FileOwner* owner, std::string* target) {
  FileSystem& files = editor.env.files;
  const std::string& path = editor.config_path;
  if (const Status rc = current.file().Owner(owner); !rc.ok()) {
    throw EditorExit(rc, NotSaved(files, "cannot look at", path, rc), true);
  }
  if (const Status rc = ResolveLinks(files, path, target); !rc.ok()) {
    throw EditorExit(rc, NotSaved(files, "cannot look at", path, rc), true);
  }
}

// Creates the new file of a save beside `target`, given to `owner` when there is an old file; a
// file given to nobody is deleted again.
Status CreateReplacement(FileSystem& files, const std::string& target, const FileOwner* owner,
                         RecordFile& replacement, std::string* replacement_path) {
  Status rc =
      replacement.CreateUnique(DirectoryPart(target), kReplacementPrefix, kReplacementExtension,
                               ConfigRecord::kSize, replacement_path);
  if (rc.ok() && owner != nullptr) {
    rc = replacement.file().SetOwner(*owner);
    if (!rc.ok()) {
      replacement.Close();
      DeleteFile(files, *replacement_path);
    }
  }
  return rc;
}

// Locks the new file before it takes the name; one that another program holds is deleted again.
void LockReplacement(Editor& editor, RecordFile& replacement, const std::string& replacement_path) {
  FileSystem& files = editor.env.files;
  if (LockRecords(replacement, 1, 1, editor.lock_retry)) return;
  replacement.Close();
  DeleteFile(files, replacement_path);
  throw EditorExit(kLockTimeoutExitCode,
                   "File Lock Timeout. " + DescribePath(files, replacement_path) +
                       " is locked by another program; the configuration was not saved.",
                   true);
}

// Writes and flushes the record into the locked new file, renames it over `target` and flushes
// the directory.  A new file that fails before the rename is deleted again.
void ReplaceByNewFile(Editor& editor, RecordFile& replacement, const std::string& replacement_path,
                      const std::string& target) {
  FileSystem& files = editor.env.files;
  Status rc = replacement.Seek(0);
  if (rc.ok()) rc = replacement.WriteRecords(editor.config.bytes().data(), 1);
  if (rc.ok()) rc = replacement.file().Sync();
  if (rc.ok()) rc = RenameFile(files, replacement_path, target);
  if (!rc.ok()) {
    replacement.Close();
    DeleteFile(files, replacement_path);
    throw EditorExit(rc,
                     FileError(files, "cannot write", replacement_path, rc) + " to replace " +
                         DescribePath(files, target) + "; the configuration was not saved.",
                     true);
  }
  // The name lasts only once its directory is on disk.
  if (rc = SyncDirectoryOf(files, target); !rc.ok()) {
    throw EditorExit(rc,
                     FileError(files, "cannot flush the directory of", target, rc) +
                         "; the configuration is saved, but a power cut may yet undo it.",
                     true);
  }
}

}  // namespace

LockRetry EditorLockRetry(Sleeper& sleeper) {
  LockRetry retry(sleeper);
  retry.SetLockRetry(kLockRetries, kLockWaitUnits);
  return retry;
}

void LoadConfiguration(Editor& editor) {
  FileSystem& files = editor.env.files;
  editor.lock_retry = EditorLockRetry(editor.env.sleeper);
  RecordFile& file = editor.config_file;
  const std::string& path = editor.config_path;
  editor.config = ConfigRecord::NewConfiguration();

  if (file.Open(path, ConfigRecord::kSize, kOpenReadWrite) != dos::kOk) {
    if (!AskToCreate(editor)) throw EditorExit(0, "", false);
    const bool missing = KindOfName(files, path) == NameKind::kMissing;
    if (const Status rc = file.Create(path, ConfigRecord::kSize); !rc.ok()) {
      throw EditorExit(rc, FileError(files, "cannot create", path, rc), true);
    }
    editor.created_config = missing;
    return;
  }

  std::uint32_t records = 0;
  if (const Status rc = file.SizeInRecords(&records); !rc.ok()) {
    throw EditorExit(rc, FileError(files, "cannot read", path, rc), true);
  }
  // An empty file is a new configuration.  So is a file too short to hold the record; it is
  // not cut here, so that nothing is lost unless the user saves.
  if (records == 0) return;

  if (!LockRecords(file, 1, 1, editor.lock_retry)) {
    throw EditorExit(
        0, "File Lock Timeout. " + DescribePath(files, path) + " is locked by another program.",
        false);
  }
  ConfigRecord record;
  Status rc = file.Seek(0);
  if (rc.ok()) rc = file.ReadExact(record.bytes().data(), 1);
  if (!rc.ok()) {
    UnlockRecords(file, 1, 1);
    throw EditorExit(rc, FileError(files, "cannot read", path, rc), true);
  }
  if (!UnlockRecords(file, 1, 1)) {
    throw EditorExit(
        0, "File Lock Timeout. " + DescribePath(files, path) + " is locked by another program.",
        false);
  }
  editor.config = record;
}

void SaveConfiguration(Editor& editor) {
  FileSystem& files = editor.env.files;
  const std::string& path = editor.config_path;
  // The file opened at loading may since have been removed, or replaced by a rename (another
  // save, a restore, rsync): the save goes to the file the name refers to now.
  editor.config_file.Close();
  RecordFile current(files);
  const bool exists = LockCurrentFile(editor, current);
  FileOwner owner;
  std::string target = path;
  if (exists) LookAtCurrentFile(editor, current, &owner, &target);

  // The new record goes into a new file beside the old one, which then takes the old one's
  // name in one step: a reader (the door on another node, ztk) or a power cut finds the old
  // record whole or the new one, never sectors of both, as a write over the old record in place
  // could leave.  The door's lock on the old file cannot keep this save out, but it need not:
  // the old file is never written, so a door that opened it before the rename reads the old
  // record whole, under its lock as always.  The new file is locked before it takes the name,
  // until the name is on disk: a reader that opens the name after the rename waits for the
  // save to end, as it waits for a write in place.
  // A file with further names would keep the old record under them: it is written in place.
  if (exists && owner.links > 1) {
    WriteInPlace(editor, current);
    return;
  }
  RecordFile replacement(files);
  std::string replacement_path;
  const Status rc =
      CreateReplacement(files, target, exists ? &owner : nullptr, replacement, &replacement_path);
  if (rc == dos::kAccessDenied && exists) {
    // A directory in which this user may not make a file, or a file that another user owns
    // (only root can give the new one to its owner): the old file is written in place, as
    // it always could be.
    WriteInPlace(editor, current);
    return;
  }
  if (!rc.ok()) {
    throw EditorExit(
        rc,
        NotSaved(files, "cannot create", replacement_path.empty() ? target : replacement_path, rc),
        true);
  }
  LockReplacement(editor, replacement, replacement_path);
  ReplaceByNewFile(editor, replacement, replacement_path, target);
  const bool unlocked =
      UnlockRecords(replacement, 1, 1) && (!exists || UnlockRecords(current, 1, 1));
  replacement.Close();
  current.Close();
  // The record is on disk; a release that fails ends the editor at once, as the door's
  // programs do.
  if (!unlocked) throw EditorExit(0, "", false);
}

void CloseWithoutSaving(Editor& editor) {
  FileSystem& files = editor.env.files;
  RecordFile& file = editor.config_file;
  if (editor.created_config && file.is_open()) {
    editor.created_config = false;
    // The empty file of this session's create dialogue goes again, as long as the name still
    // holds it and nobody has written into it since; anything else stays as it is.
    if (!LockRecords(file, 1, 1, editor.lock_retry)) {
      file.Close();
      return;
    }
    FileOwner owner;
    std::uint64_t size = 1;
    std::uint64_t named = 0;
    if (file.file().Owner(&owner) == dos::kOk && file.file().Size(&size) == dos::kOk && size == 0 &&
        FileIdOfName(files, editor.config_path, &named) == dos::kOk && named == owner.id) {
      Status rc = DeleteFile(files, editor.config_path);
      if (rc.ok()) rc = SyncDirectoryOf(files, editor.config_path);
      if (!rc.ok()) {
        file.Close();
        throw EditorExit(rc, FileError(files, "cannot remove the empty", editor.config_path, rc),
                         true);
      }
    }
  }
  file.Close();
}

}  // namespace kvot
