/*
 * Keeps one failure record per thread and turns such records into text for people. NoteFileFailure
 * overwrites the record and hands back the DOS error, so a caller can note and return in one
 * statement. The describing functions work on whichever record they are passed, and
 * DescribeFileFailure builds its line from the other helpers.
 */
#include "platform/file_failure.h"

#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot {
namespace {

thread_local FileFailure g_last_failure;

const char* Doing(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "cannot open ";
    case FileOperation::kCreate:
      return "cannot create ";
    case FileOperation::kRead:
      return "cannot read ";
    case FileOperation::kWrite:
      return "cannot write ";
    case FileOperation::kCut:
      return "cannot cut ";
    case FileOperation::kFlush:
      return "cannot flush ";
    case FileOperation::kClose:
      return "cannot close ";
    case FileOperation::kLock:
      return "cannot lock ";
    case FileOperation::kLook:
      return "cannot look at ";
    case FileOperation::kDelete:
      return "cannot delete ";
    case FileOperation::kRename:
      return "cannot rename ";
    case FileOperation::kLink:
      return "cannot link ";
    case FileOperation::kMakeDirectory:
      return "cannot make the directory ";
    case FileOperation::kList:
      return "cannot list the directory ";
  }
  // Reached only by a value outside the enumeration; with no default label, a compiler can warn of
  // an enumerator left out above.
  return "cannot use ";
}

}  // namespace

// The reference is to the live record: copy it if it must outlast the next failure noted in this
// thread.
const FileFailure& LastFileFailure() { return g_last_failure; }

void ClearFileFailure() { g_last_failure = FileFailure{}; }

int NoteFileFailure(FileOperation operation, std::string_view path, std::string_view host_path,
                    int dos_error, int os_error) {
  // The new record is complete before it replaces the old one, so `path` may view a string of the
  // old record.
  g_last_failure = FileFailure{.operation = operation,
                               .path = std::string(path),
                               .host_path = std::string(host_path),
                               .dos_error = dos_error,
                               .os_error = os_error};
  return dos_error;
}

std::string FailureReason(const FileFailure& failure) {
  if (failure.os_error != 0) return std::strerror(failure.os_error);
  return DosErrorDescription(failure.dos_error);
}

std::string DescribeFileFailure(const FileFailure& failure) {
  std::string line = Doing(failure.operation);
  // An unmapped drive has no host path to show, so its own reason ends the line; an empty reason
  // falls through to the general form.
  if (failure.dos_error == dos::kBadDrive && failure.host_path.empty()) {
    const std::string unmapped = UnmappedDriveReason(failure.path);
    if (!unmapped.empty()) return line + failure.path + ": " + unmapped;
  }
  line += failure.path.empty() ? std::string("a file with an empty name")
                               : DescribeNamedFile(failure.path, failure.host_path);
  return line + ": " + FailureReason(failure);
}

std::string DescribeNamedFile(std::string_view path, std::string_view host_path) {
  std::string text(path);
  if (!host_path.empty() && host_path != path)
    text += " (mapped to " + std::string(host_path) + ")";
  return text;
}

}  // namespace kvot
