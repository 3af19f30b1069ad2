#include "platform/directory_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot {

int WritableDirectory(std::string_view path) {
  std::string host;
  if (const int rc = MapPath(path, &host); rc != dos::kOk) return rc;
  if (host.empty()) return dos::kPathNotFound;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
  // Creating a file takes writing to the directory and searching it; the effective IDs are the
  // ones an open would be checked against.
  if (::faccessat(AT_FDCWD, host.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return errno == EROFS ? dos::kWriteProtected : dos::kAccessDenied;
  }
  return dos::kOk;
}

}  // namespace kvot
