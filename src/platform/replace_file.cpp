/*
 * Writes a temporary file and renames it over the target; both lie in one directory, so the rename
 * stays within it. Later steps run only while `rc` is kOk, but the file is closed in either case.
 */
#include "platform/replace_file.h"

#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

// Other names tried when the first is taken (a file left by a process of the same number).
constexpr int kNameAttempts = 100;

std::string TemporaryName(std::string_view path, int attempt) {
  // Either separator counts: dir/page.htm in process 42 gives dir/.page.htm.42.tmp, then
  // dir/.page.htm.42-1.tmp.
  const std::size_t separator = path.find_last_of("\\/");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  std::string name(path.substr(0, name_start));
  name += '.';
  name += path.substr(name_start);
  name += '.' + std::to_string(::getpid());
  if (attempt > 0) name += '-' + std::to_string(attempt);
  name += ".tmp";
  return name;
}

}  // namespace

int ReplaceFile(std::string_view path, std::string_view bytes) {
  File file;
  std::string temporary;
  // Starts as kFileExists so that the loop is entered; any other result ends it.
  int rc = dos::kFileExists;
  for (int attempt = 0; attempt < kNameAttempts && rc == dos::kFileExists; ++attempt) {
    temporary = TemporaryName(path, attempt);
    rc = file.CreateExclusive(temporary);
  }
  if (rc != dos::kOk) return rc;
  rc = file.Write(bytes.data(), bytes.size());
  // Flushed before the rename, or a crash could leave `path` naming incomplete data.
  if (rc == dos::kOk) rc = file.Sync();
  const int closed = file.Close();
  if (rc == dos::kOk) rc = closed;
  if (rc == dos::kOk) rc = RenameFile(temporary, path);
  if (rc != dos::kOk) {
    DeleteFile(temporary);
    return rc;
  }
  return SyncDirectoryOf(path);
}

}  // namespace kvot
