#include "platform/directory_access.h"

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot {

int WritableDirectory(FileSystem& files, std::string_view path) {
  std::string host;
  if (const int rc = MapPath(files, path, &host); rc != dos::kOk) return rc;
  if (host.empty()) return dos::kPathNotFound;
  NameFacts facts;
  if (files.Facts(host, true, &facts) != 0 || facts.kind != NameFacts::Kind::kDirectory) {
    return dos::kPathNotFound;
  }
  // Creating a file takes writing to the directory and searching it; the effective IDs are the
  // ones an open would be checked against.
  if (const int error_number = files.MayWrite(host); error_number != 0) {
    return error_number == EROFS ? dos::kWriteProtected : dos::kAccessDenied;
  }
  return dos::kOk;
}

}  // namespace kvot
