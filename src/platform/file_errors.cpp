// How a failed call of the file layer becomes its DOS error and its Status.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// A bare name lies in the working directory and "/x" in the root, so both pass without a look. For
// "/a/b/c" the question is whether "/a/b" is a directory, links followed, so a link to a directory
// passes. A look that fails counts as no parent.
bool ParentExists(FileSystem& files, const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  NameFacts facts;
  return files.Facts(host_path.substr(0, slash), /*follow_links=*/true, &facts) == 0 &&
         facts.kind == NameFacts::Kind::kDirectory;
}

}  // namespace

std::string DirectoryOfHost(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : host_path.substr(0, slash));
}

// ENOENT alone does not tell a missing file from a missing directory, so that error, and no other,
// costs a second look. For "/a/b/c" the result is kPathNotFound when "/a/b" is absent; when it is
// there, the errno is mapped as for an open.
int OpenError(FileSystem& files, int error_number, const std::string& host_path) {
  if (error_number == ENOENT && !ParentExists(files, host_path)) return dos::kPathNotFound;
  return DosErrorFromErrno(error_number, IoContext::kOpen);
}

Status OpenFailure(FileSystem& files, FileOperation operation, std::string_view path,
                   const std::string& host_path, int error_number) {
  // The errno goes in beside the DOS error, so the Status keeps the system's reason even where
  // OpenError chose kPathNotFound.
  return Failure(operation, path, host_path, OpenError(files, error_number, host_path),
                 error_number);
}

Status SystemFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                     int error_number, IoContext context) {
  return Failure(operation, path, host_path, DosErrorFromErrno(error_number, context),
                 error_number);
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
