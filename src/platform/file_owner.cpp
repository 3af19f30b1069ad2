// Who owns an open file and its permission bits, and whether a name still leads to it.
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_internal.h"

namespace kvot {

// A failure here carries the DOS error alone, without the file's names, unlike that of Owner.
Status File::Mode(std::uint32_t* mode) const {
  *mode = 0;
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  NameFacts facts;
  if (const int error_number = open_->Facts(&facts); error_number != 0) {
    return Status::Error(DosErrorFromErrno(error_number, IoContext::kOther));
  }
  *mode = facts.mode;
  return Status();
}

Status File::Owner(FileOwner* owner) const {
  *owner = {};
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  NameFacts facts;
  // The open file is asked, not its name, so the answer holds after a rename. On failure `*owner`
  // keeps its defaults.
  if (const int error_number = open_->Facts(&facts); error_number != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, error_number, IoContext::kOther);
  }
  owner->user = facts.user;
  owner->group = facts.group;
  owner->mode = facts.mode;
  owner->links = facts.links;
  owner->id = facts.id();
  return Status();
}

Status File::SetOwner(const FileOwner& owner) {
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  // The owner first: a change of owner may clear the set-id bits that the mode then restores.
  int error_number = open_->SetOwner(owner.user, owner.group);
  // Skipped when the change of owner failed; if this step fails instead, the new owner stays. The
  // mask keeps the permission, set-id and sticky bits and drops the file type, so 0100644 is set
  // as 0644.
  if (error_number == 0) error_number = open_->SetMode(owner.mode & 07777);
  if (error_number != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, error_number,
                         IoContext::kWrite);
  }
  return Status();
}

Status File::SetMode(std::uint32_t mode) {
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  if (const int error_number = open_->SetMode(mode & 07777); error_number != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, error_number,
                         IoContext::kWrite);
  }
  return Status();
}

// Compares device and inode, not names, so the result is false once another file has taken the
// path. A second hard link to this file gives true; a symbolic link to it gives false, because the
// link itself is looked at. A failed look on either side also gives false.
bool File::IsAt(std::string_view path) const {
  std::string host;
  if (open_ == nullptr || MapPath(*files_, path, &host) != dos::kOk || host.empty()) return false;
  NameFacts mine;
  NameFacts named;
  return open_->Facts(&mine) == 0 && files_->Facts(host, false, &named) == 0 &&
         mine.device == named.device && mine.inode == named.inode;
}

}  // namespace kvot
