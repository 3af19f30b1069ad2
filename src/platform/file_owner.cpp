// Who owns an open file and its permission bits, and whether a name still leads to it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_hooks.h"
#include "platform/file_internal.h"

namespace kvot {

Status File::Mode(std::uint32_t* mode) const {
  *mode = 0;
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Status::Error(DosErrorFromErrno(errno, IoContext::kOther));
  *mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  return Status();
}

Status File::Owner(FileOwner* owner) const {
  *owner = {};
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, errno, IoContext::kOther);
  }
  owner->user = static_cast<std::uint32_t>(st.st_uid);
  owner->group = static_cast<std::uint32_t>(st.st_gid);
  owner->mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  owner->links = static_cast<std::uint64_t>(st.st_nlink);
  owner->id = FileIdOf(st);
  return Status();
}

Status File::SetOwner(const FileOwner& owner) {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  // The owner first: a change of owner may clear the set-id bits that the mode then restores.
  if (::fchown(fd_, static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) != 0 ||
      ::fchmod(fd_, static_cast<mode_t>(owner.mode & 07777)) != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, errno, IoContext::kWrite);
  }
  return Status();
}

Status File::SetMode(std::uint32_t mode) {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, errno, IoContext::kWrite);
  }
  return Status();
}

bool File::IsAt(std::string_view path) const {
  std::string host;
  if (fd_ < 0 || MapPath(path, &host) != dos::kOk || host.empty()) return false;
  struct stat mine;
  struct stat named;
  return ::fstat(fd_, &mine) == 0 && ::lstat(host.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

}  // namespace kvot
