#include "platform/replace_file.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

// Other names tried when the first is taken (a file left by a process of the same number, or
// one that another run is removing).
constexpr int kNameAttempts = 100;
// The mode of a new file, before the umask narrows it: the web server must read a page.
constexpr std::uint32_t kNewFileMode = 0644;

struct SplitPath {
  std::string directory;  // up to and with the last separator; "" for the current directory
  std::string name;
};

SplitPath Split(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  return {std::string(path.substr(0, name_start)), std::string(path.substr(name_start))};
}

std::string TemporaryName(const SplitPath& path, int attempt) {
  std::string name = path.directory + "." + path.name + "." + std::to_string(::getpid());
  if (attempt > 0) name += '-' + std::to_string(attempt);
  return name + ".tmp";
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `candidate` is a name TemporaryName gives `path` in some process.
bool IsTemporaryOf(std::string_view candidate, const SplitPath& path) {
  const std::string prefix = "." + path.name + ".";
  constexpr std::string_view kExtension = ".tmp";
  if (candidate.size() <= prefix.size() + kExtension.size() || !candidate.starts_with(prefix) ||
      !candidate.ends_with(kExtension)) {
    return false;
  }
  std::string_view number =
      candidate.substr(prefix.size(), candidate.size() - prefix.size() - kExtension.size());
  const std::size_t dash = number.find('-');
  if (dash != std::string_view::npos) {
    if (!AllDigits(number.substr(dash + 1))) return false;
    number = number.substr(0, dash);
  }
  return AllDigits(number);
}

// Removes the temporary files of `path` that no writer holds: a writer locks its temporary
// from before its first byte until after the rename, so one that can be locked was left by a
// run that was stopped.  What cannot be opened as an ordinary file is left alone.
void RemoveLeftovers(FileSystem& files, const SplitPath& path) {
  std::vector<std::string> names;
  if (ListNames(files, path.directory, &names) != dos::kOk) return;
  for (const std::string& name : names) {
    if (!IsTemporaryOf(name, path)) continue;
    const std::string leftover = path.directory + name;
    File file(files);
    if (file.OpenNoFollow(leftover) != dos::kOk) continue;
    if (file.LockRegion(0, kThroughEndOfFile) != dos::kOk) continue;  // being written
    if (file.IsAt(leftover)) DeleteFile(files, leftover);
    file.Close();
  }
}

// Creates and locks a new temporary file for `path`; `*temporary` is its name.
Status CreateTemporary(const SplitPath& path, File* file, std::string* temporary) {
  Status rc = Status::Error(dos::kFileExists);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *temporary = TemporaryName(path, attempt);
    rc = file->CreateExclusive(*temporary, kNewFileMode);
    if (rc == dos::kFileExists) continue;
    if (!rc.ok()) return rc;
    // Between the creation and the lock another run may have taken the file for a leftover:
    // then the lock is refused, or the name is gone.
    if (file->LockRegion(0, kThroughEndOfFile) == dos::kOk && file->IsAt(*temporary)) {
      return Status();
    }
    file->Close();
    rc = Status::Error(dos::kFileExists);
  }
  return rc;
}

}  // namespace

Status ReplaceFile(FileSystem& files, std::string_view path, std::string_view bytes) {
  const SplitPath split = Split(path);
  RemoveLeftovers(files, split);
  std::uint32_t old_mode = 0;
  const bool replaces = FileMode(files, path, &old_mode).ok();
  File file(files);
  std::string temporary;
  if (Status rc = CreateTemporary(split, &file, &temporary); !rc.ok()) return rc;
  Status rc = replaces ? file.SetMode(old_mode & 0777) : Status();
  if (rc.ok()) rc = file.Write(bytes.data(), bytes.size());
  if (rc.ok()) rc = file.Sync();
  if (rc.ok()) rc = RenameFile(files, temporary, path);
  if (!rc.ok()) {
    DeleteFile(files, temporary);
    file.Close();
    return rc;
  }
  // The lock goes only now that the temporary name is gone; the bytes were flushed before the
  // rename, so what the close may say changes nothing of the page.
  file.Close();
  return SyncDirectoryOf(files, path);
}

}  // namespace kvot
