/*
 * Opens a scratch file in the directory taken from the environment. The File's own fields are
 * filled only once the file system has delivered an open handle, which the File then owns.
 */
#include "platform/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

std::string TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string directory = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  // The string is never empty here, so back() is valid; "/var/tmp" becomes "/var/tmp/".
  if (directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

Status CreateTemporaryFile(File* file) { return file->CreateScratch(TemporaryDirectory()); }

Status File::CreateScratch(const std::string& directory) {
  Close();
  std::string path;
  std::unique_ptr<OpenFile> opened;
  if (const int error_number = files_->OpenScratch(directory, &opened, &path); error_number != 0) {
    // ENOENT is reported as a missing path, bypassing the general errno mapping.
    return Failure(FileOperation::kCreate, path, path,
                   error_number == ENOENT ? dos::kPathNotFound
                                          : DosErrorFromErrno(error_number, IoContext::kOpen),
                   error_number);
  }
  open_ = std::move(opened);
  name_ = path;
  host_path_ = path;
  writable_ = true;
  exclusive_locks_ = true;
  position_ = 0;
  locked_regions_.clear();
  return Status();
}

}  // namespace kvot
