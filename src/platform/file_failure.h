// Why the last file operation failed, kept as DOS keeps the extended error of its last failed
// call: what was being done, the file as the program named it (the configured DOS or host path)
// and as it is on the host, the DOS error and the operating system's own reason.
//
// Every failed operation of File, RecordFile, FileView and the name and directory services
// (platform/file_names.h, platform/directory_services.h) returns its failure as a Status, and
// notes it here as well, for the message bases, which still return bare error words: the line
// of a posting that failed is made from the failure noted here.  Everything else uses the
// Status.  A success leaves the last failure as it was.  A refused lock is not a failure in
// this sense (the caller retries it) and notes nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace kvot {

struct FileFailure {
  FileOperation operation = FileOperation::kOpen;
  std::string path;       // as the program named it
  std::string host_path;  // as mapped on the host; empty when it could not be mapped
  int dos_error = 0;      // 0: no failure noted
  int os_error = 0;       // errno; 0 when the operating system gave no reason

  // The failure as a Status (ok when none is noted).
  Status ToStatus() const;
};

// The failure noted last in this thread; dos_error is 0 when there is none since the start or
// since ClearFileFailure.
const FileFailure& LastFileFailure();
void ClearFileFailure();
// For the platform layer: notes a failure and returns its DOS error.
int NoteFileFailure(FileOperation operation, std::string_view path, std::string_view host_path,
                    int dos_error, int os_error);

// The operating system's reason ("No such file or directory", "Permission denied"); for a
// failure the system gave no reason for, the DOS error's meaning ("read past end of file").
std::string FailureReason(const FileFailure& failure);

// One line that names the failure, the file as named and as mapped, and the reason:
//   cannot open C:\KVOT\KVOT2.DAT (mapped to /srv/bbs/c/KVOT/KVOT2.DAT): No such file or directory
// For a path on a drive that KVOT_DRIVES does not map, the drive and KVOT_DRIVES instead:
//   cannot open Q:\KVOT\KVOT1.DAT: drive Q: is not mapped by KVOT_DRIVES (C=/srv/bbs/c)
std::string DescribeFileFailure(const FileFailure& failure);

}  // namespace kvot
