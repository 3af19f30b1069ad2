// The files a program makes in a directory that others may write to: opens and creations that
// never follow a link planted at the name, and new files under unique names.
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "platform/directory_services.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/file_names.h"

namespace kvot {

Status File::OpenNoFollow(std::string_view path) {
  // Non-blocking, so that a pipe planted at the name cannot hold the program up.
  return OpenHost(
      path,
      OpenRequest{
          .access = OpenRequest::Access::kReadWrite, .no_follow = true, .non_blocking = true},
      Access::kReadWrite, /*ordinary_only=*/true);
}

Status File::CreateNoFollow(std::string_view path, std::uint32_t mode, bool* removed_other) {
  *removed_other = false;
  std::string host;
  if (int rc = MapPath(*files_, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kCreate, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kCreate, path, host, dos::kFileNotFound);
  // Someone may put something at the name again between the removal and the creation: the
  // exclusive creation then fails, and the name is cleared once more.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const NameKind kind = KindOfName(*files_, path);
    if (kind == NameKind::kDirectory) {
      return Failure(FileOperation::kCreate, path, host, dos::kAccessDenied, EISDIR);
    }
    if (kind != NameKind::kMissing) {
      if (Status rc = DeleteFile(*files_, path); !rc.ok()) return rc;
      if (kind == NameKind::kOther) *removed_other = true;
    }
    Status rc = OpenHost(path,
                         OpenRequest{.access = OpenRequest::Access::kReadWrite,
                                     .create = true,
                                     .exclusive = true,
                                     .no_follow = true,
                                     .mode = mode & 0777},
                         Access::kReadWrite, /*ordinary_only=*/true);
    if (rc == dos::kFileExists) continue;
    if (!rc.ok()) return rc;
    // The mode the file is created with is narrowed by the umask; the copy gets the mode of
    // what it copies.
    if (const int error_number = open_->SetMode(mode & 0777); error_number != 0) {
      Status error =
          SystemFailure(FileOperation::kCreate, path, host, error_number, IoContext::kWrite);
      Close();
      return error;
    }
    return Status();
  }
  return OwnFailure(FileOperation::kCreate, path, host, dos::kFileExists);
}

Status File::CreateUnique(std::string_view directory, std::string_view prefix,
                          std::string_view extension, std::string* path) {
  constexpr int kAttempts = 200;
  static std::mt19937 generator{std::random_device{}()};
  path->clear();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(generator() & 0xFFFF));
    const std::string name =
        std::string(directory) + std::string(prefix) + digits + std::string(extension);
    Status rc = CreateExclusive(name);
    if (rc == dos::kFileExists) continue;
    if (rc.ok()) *path = name;
    return rc;
  }
  return OwnFailure(FileOperation::kCreate, directory, "", dos::kFileExists);
}

}  // namespace kvot
