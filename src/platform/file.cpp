// The descriptor of a File: its opens in the DOS modes, reads, writes, seeks, cuts and flushes.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

using Kind = NameFacts::Kind;

}  // namespace

// The low four bits are the access and the high four the sharing. 66 splits into 2 and 64 and
// passes; 67 has access 3 and 80 has sharing 80, so both are refused.
bool IsValidOpenMode(std::uint8_t mode) {
  const int access = mode & 0x0F;
  const int sharing = mode & 0xF0;
  return access <= 2 && sharing <= 64 && (sharing % 16) == 0;
}

// The Status of this close is lost, so a caller who must know of a failed close calls Close first.
File::~File() { Close(); }

File& File::operator=(File&& other) noexcept {
  // Without this test a File assigned to itself would close its own file.
  if (this != &other) {
    // The file held until now is closed first, which releases its locks; its Status is dropped.
    // The other File ends with `open_` null and so counts as closed, though its plain members keep
    // their values.
    Close();
    files_ = other.files_;
    open_ = std::move(other.open_);
    writable_ = other.writable_;
    exclusive_locks_ = other.exclusive_locks_;
    position_ = other.position_;
    name_ = std::move(other.name_);
    host_path_ = std::move(other.host_path_);
    locked_regions_ = std::move(other.locked_regions_);
  }
  return *this;
}

// The other opens end up here. The old file is closed before anything can fail, and the members
// are set only after the last check, so a failed open leaves the File closed, with `name_` and
// `host_path_` still those of the earlier file.
Status File::OpenHost(std::string_view path, OpenRequest request, Access access,
                      bool ordinary_only) {
  Close();
  const FileOperation operation = request.create ? FileOperation::kCreate : FileOperation::kOpen;
  std::string host;
  // MapPath returns a DOS code and not an errno, so this failure has no system reason to pass on.
  if (int rc = MapPath(*files_, path, &host); rc != dos::kOk) {
    return OwnFailure(operation, path, "", rc);
  }
  if (host.empty()) return OwnFailure(operation, path, host, dos::kFileNotFound);
  std::unique_ptr<OpenFile> opened;
  int error_number = files_->Open(host, request, &opened);
  bool exclusive_locks = request.access != OpenRequest::Access::kRead;
  // Only a caller who wants to read gets this second try, and only for errors that speak against
  // writing. A missing file, for one, fails at once. If the second open fails too, its error is
  // the one reported.
  if (error_number != 0 && access == Access::kRead &&
      request.access == OpenRequest::Access::kReadWrite &&
      (error_number == EACCES || error_number == EPERM || error_number == EROFS ||
       error_number == ETXTBSY)) {
    // A file this process may only read: its locks can only be shared ones.
    request.access = OpenRequest::Access::kRead;
    error_number = files_->Open(host, request, &opened);
    exclusive_locks = false;
  }
  // A link where none may be followed is refused as an access that the system denies.
  if (error_number == ELOOP) return Failure(operation, path, host, dos::kAccessDenied, ELOOP);
  if (error_number != 0) return OpenFailure(*files_, operation, path, host, error_number);
  NameFacts facts;
  // The facts are asked of the open file, not of the name, so they describe what was opened even
  // if the name has since been taken by something else.
  const bool stated = opened->Facts(&facts) == 0;
  const bool directory = stated && facts.kind == Kind::kDirectory;
  // A directory is refused for every caller. With `ordinary_only`, facts that cannot be read count
  // as a refusal too, and so does a regular file with `links` at 2. `opened` is dropped on this
  // return.
  if (directory ||
      (ordinary_only && (!stated || facts.kind != Kind::kRegular || facts.links != 1))) {
    return Failure(operation, path, host, dos::kAccessDenied, directory ? EISDIR : ELOOP);
  }
  open_ = std::move(opened);
  name_ = std::string(path);
  // This follows the caller's `access`, not `request.access`: a file opened for reading may have a
  // descriptor that can write, and this flag is what makes Write and Truncate refuse.
  writable_ = access == Access::kReadWrite;
  exclusive_locks_ = exclusive_locks;
  position_ = 0;
  host_path_ = std::move(host);
  locked_regions_.clear();
  return Status();
}

namespace {

OpenRequest Request(OpenRequest::Access access, Links links) {
  return OpenRequest{.access = access, .no_follow = links == Links::kRefused};
}

}  // namespace

// Only the access bits choose the case, so 2 and 66 open alike.
Status File::OpenExisting(std::string_view path, std::uint8_t mode, Links links) {
  if (!IsValidOpenMode(mode)) return Status::Error(dos::kBadAccessCode);
  switch (mode & 0x0F) {
    case 0:
      // Opened for writing too where the file allows it, so that the handle's locks exclude
      // every other handle as DOS locks do; writes are refused all the same.
      return OpenHost(path, Request(OpenRequest::Access::kReadWrite, links), Access::kRead);
    case 1:
      // Access has no value for writing only. kReadWrite here lets Write and Truncate pass, while
      // Read makes no check of its own and leaves the answer to the open file.
      return OpenHost(path, Request(OpenRequest::Access::kWrite, links), Access::kReadWrite);
    default:
      return OpenHost(path, Request(OpenRequest::Access::kReadWrite, links), Access::kReadWrite);
  }
}

Status File::Create(std::string_view path, Links links) {
  OpenRequest request = Request(OpenRequest::Access::kReadWrite, links);
  request.create = true;
  request.truncate = true;
  return OpenHost(path, request, Access::kReadWrite);
}

// Without `truncate` an existing file keeps its contents, and the position starts at 0, so a write
// without a seek goes over its first bytes.
Status File::OpenOrCreate(std::string_view path, Links links) {
  OpenRequest request = Request(OpenRequest::Access::kReadWrite, links);
  request.create = true;
  return OpenHost(path, request, Access::kReadWrite);
}

// The mask keeps only the permission bits: 04755 becomes 0755.
Status File::CreateExclusive(std::string_view path, std::uint32_t mode) {
  return OpenHost(path,
                  OpenRequest{.access = OpenRequest::Access::kReadWrite,
                              .create = true,
                              .exclusive = true,
                              .mode = mode & 0777},
                  Access::kReadWrite);
}

Status File::OpenToAppend(std::string_view path, bool* created) {
  *created = false;
  // The first try goes without `create`, because its failure is what tells whether the file was
  // missing; an open with `create` would succeed either way.
  OpenRequest request{.access = OpenRequest::Access::kWrite, .append = true};
  const Status opened = OpenHost(path, request, Access::kReadWrite);
  if (!opened.ok()) {
    // Made when it is missing, never emptied when another program made it meanwhile; a file
    // that is there but cannot be opened fails here again with its reason.
    request.create = true;
    if (Status rc = OpenHost(path, request, Access::kReadWrite); !rc.ok()) return rc;
    *created = opened == dos::kFileNotFound || opened == dos::kPathNotFound;
  }
  // Appending writes land at the end whatever the position says. The seek makes position() start
  // from the size, but later it moves only by this handle's own writes and may lag when another
  // program appends.
  return SeekToEnd();
}

Status File::Close() {
  // Closing a File that is not open is no error, so opens, the destructor and the assignment can
  // call this freely.
  if (open_ == nullptr) return Status();
  // Closing the description releases every lock this handle holds.
  const int error_number = open_->Close();
  // The handle is given up even when the close failed, so it is never closed twice. The names
  // stay, and the failure below uses them.
  open_.reset();
  locked_regions_.clear();
  if (error_number == 0) return Status();
  return SystemFailure(FileOperation::kClose, name_, host_path_, error_number, IoContext::kWrite);
}

Status File::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  const int error_number = open_->ReadAt(position_, buffer, size, got);
  // Moved before the error is looked at, so bytes that arrived ahead of a failure are counted.
  position_ += *got;
  if (error_number != 0) {
    return SystemFailure(FileOperation::kRead, name_, host_path_, error_number, IoContext::kRead);
  }
  return Status();
}

Status File::Write(const void* buffer, std::size_t size) {
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  if (!writable_) return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kAccessDenied);
  std::size_t done = 0;
  const int error_number = open_->WriteAt(position_, buffer, size, &done);
  // After a failed write the position stands behind the bytes that did get out: of 100 bytes from
  // 0 with 40 done, it is 40.
  position_ += done;
  if (error_number != 0) {
    return SystemFailure(FileOperation::kWrite, name_, host_path_, error_number, IoContext::kWrite);
  }
  // A short count without an error has no system reason, so it is reported as a DOS disk write
  // error.
  if (done == size) return Status();
  return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kDiskWriteError);
}

Status File::Seek(std::uint64_t offset) {
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  // The offset is not held against the size; a position past the end is accepted.
  position_ = offset;
  return Status();
}

Status File::SeekToEnd() {
  std::uint64_t size = 0;
  // When the size cannot be had, the position stays where it was.
  if (Status rc = Size(&size); !rc.ok()) return rc;
  position_ = size;
  return Status();
}

Status File::Size(std::uint64_t* size) const {
  *size = 0;
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  NameFacts facts;
  if (const int error_number = open_->Facts(&facts); error_number != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, error_number, IoContext::kOther);
  }
  *size = facts.size;
  return Status();
}

Status File::Truncate() {
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  if (!writable_) return OwnFailure(FileOperation::kCut, name_, host_path_, dos::kAccessDenied);
  // The position is left alone and so equals the new end of the file.
  if (const int error_number = open_->Truncate(position_); error_number != 0) {
    return SystemFailure(FileOperation::kCut, name_, host_path_, error_number, IoContext::kWrite);
  }
  return Status();
}

Status File::Sync() {
  // There is no check of `writable_` here: a handle opened for reading may flush too.
  if (open_ == nullptr) return Status::Error(dos::kFileNotOpen);
  if (const int error_number = open_->Sync(); error_number != 0) {
    return SystemFailure(FileOperation::kFlush, name_, host_path_, error_number, IoContext::kWrite);
  }
  return Status();
}

bool SameOpenFile(int fd, int other_fd) {
  struct stat a;
  struct stat b;
  // An inode number is unique only within its device, so both must match. If either descriptor
  // cannot be looked at, the answer is false.
  return ::fstat(fd, &a) == 0 && ::fstat(other_fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void WriteToDescriptor(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // One write may take only part: of 10 bytes with 4 taken, the next call starts at byte 4 with 6
  // left. Empty `bytes` make no call at all.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace kvot
