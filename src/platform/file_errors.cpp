// How a failed call of the file layer becomes its DOS error and its Status.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

bool ParentExists(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  struct stat st;
  return ::stat(host_path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int OpenError(int error_number, const std::string& host_path) {
  if (error_number == ENOENT && !ParentExists(host_path)) return dos::kPathNotFound;
  return DosErrorFromErrno(error_number, IoContext::kOpen);
}

Status SystemFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                     int error_number, IoContext context) {
  const int dos_error = context == IoContext::kOpen ? OpenError(error_number, host_path)
                                                    : DosErrorFromErrno(error_number, context);
  return Failure(operation, path, host_path, dos_error, error_number);
}

Status Failure(FileOperation operation, std::string_view path, std::string_view host_path,
               int dos_error, int error_number) {
  return Status::FileError(operation, path, host_path, dos_error, error_number);
}

Status OwnFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                  int dos_error) {
  return Failure(operation, path, host_path, dos_error, 0);
}

}  // namespace kvot
