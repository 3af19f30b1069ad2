/*
 * Keeps one failure record per thread, replaced whole by a note and reset to its defaults by a
 * clear; the text functions turn the record they are given into a Status and take their wording
 * from that.
 */
#include "platform/file_failure.h"

namespace kvot {
namespace {

thread_local FileFailure g_last_failure;

}  // namespace

// The reference is to the live record, so a later note or clear in this thread changes what it
// shows.
const FileFailure& LastFileFailure() { return g_last_failure; }

void ClearFileFailure() { g_last_failure = FileFailure{}; }

int NoteFileFailure(FileOperation operation, std::string_view path, std::string_view host_path,
                    int dos_error, int os_error) {
  // The views are copied into strings because the record outlives the call.
  g_last_failure = FileFailure{.operation = operation,
                               .path = std::string(path),
                               .host_path = std::string(host_path),
                               .dos_error = dos_error,
                               .os_error = os_error};
  return dos_error;
}

Status FileFailure::ToStatus() const {
  return Status::FileError(operation, path, host_path, dos_error, os_error);
}

std::string FailureReason(const FileFailure& failure) { return failure.ToStatus().Reason(); }

std::string DescribeFileFailure(const FileFailure& failure) {
  return failure.ToStatus().ToString();
}

}  // namespace kvot
