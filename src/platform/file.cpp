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

int LinkFlags(Links links) { return links == Links::kRefused ? O_NOFOLLOW : 0; }

}  // namespace

bool IsValidOpenMode(std::uint8_t mode) {
  const int access = mode & 0x0F;
  const int sharing = mode & 0xF0;
  return access <= 2 && sharing <= 64 && (sharing % 16) == 0;
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      file_id_(other.file_id_),
      writable_(other.writable_),
      exclusive_locks_(other.exclusive_locks_),
      position_(other.position_),
      name_(std::move(other.name_)),
      host_path_(std::move(other.host_path_)),
      locked_regions_(std::move(other.locked_regions_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    file_id_ = other.file_id_;
    writable_ = other.writable_;
    exclusive_locks_ = other.exclusive_locks_;
    position_ = other.position_;
    name_ = std::move(other.name_);
    host_path_ = std::move(other.host_path_);
    locked_regions_ = std::move(other.locked_regions_);
  }
  return *this;
}

Status File::OpenHost(std::string_view path, int flags, Access access, std::uint32_t mode,
                      bool ordinary_only) {
  Close();
  const FileOperation operation =
      (flags & O_CREAT) != 0 ? FileOperation::kCreate : FileOperation::kOpen;
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) return OwnFailure(operation, path, "", rc);
  if (host.empty()) return OwnFailure(operation, path, host, dos::kFileNotFound);
  const auto open = [&host, mode](int open_flags) {
    int fd;
    do {
      fd = ::open(host.c_str(), open_flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  // Only an observer wants to know whether the open made the file.
  struct stat before;
  const bool observed = FileEventsObserved() && (flags & O_CREAT) != 0;
  const bool existed = observed && ::lstat(host.c_str(), &before) == 0;
  int fd = open(flags);
  bool exclusive_locks = (flags & O_ACCMODE) != O_RDONLY;
  if (fd < 0 && access == Access::kRead && (flags & O_ACCMODE) == O_RDWR &&
      (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    // A file this process may only read: its locks can only be shared ones.
    fd = open((flags & ~O_ACCMODE) | O_RDONLY);
    exclusive_locks = false;
  }
  // A link where none may be followed is refused as an access that the system denies.
  if (fd < 0 && errno == ELOOP) {
    return Failure(operation, path, host, dos::kAccessDenied, ELOOP);
  }
  if (fd < 0) return SystemFailure(operation, path, host, errno, IoContext::kOpen);
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  const bool directory = stated && S_ISDIR(st.st_mode);
  if (directory || (ordinary_only && (!stated || !S_ISREG(st.st_mode) || st.st_nlink != 1))) {
    ::close(fd);
    return Failure(operation, path, host, dos::kAccessDenied, directory ? EISDIR : ELOOP);
  }
  fd_ = fd;
  name_ = std::string(path);
  file_id_ = FileEventsObserved() ? FileIdOf(fd) : 0;
  if (observed && !existed) {
    TellFileEvent({.kind = FileEvent::Kind::kCreate, .path = host, .file_id = file_id_});
  } else if (observed && (flags & O_TRUNC) != 0) {
    TellFileEvent({.kind = FileEvent::Kind::kTruncate, .path = host, .file_id = file_id_});
  }
  writable_ = access == Access::kReadWrite;
  exclusive_locks_ = exclusive_locks;
  position_ = 0;
  host_path_ = std::move(host);
  locked_regions_.clear();
  return Status();
}

Status File::OpenExisting(std::string_view path, std::uint8_t mode, Links links) {
  if (!IsValidOpenMode(mode)) return Status::Error(dos::kBadAccessCode);
  switch (mode & 0x0F) {
    case 0:
      // Opened for writing too where the file allows it, so that the handle's locks exclude
      // every other handle as DOS locks do; writes are refused all the same.
      return OpenHost(path, O_RDWR | LinkFlags(links), Access::kRead);
    case 1:
      return OpenHost(path, O_WRONLY | LinkFlags(links), Access::kReadWrite);
    default:
      return OpenHost(path, O_RDWR | LinkFlags(links), Access::kReadWrite);
  }
}

Status File::Create(std::string_view path, Links links) {
  return OpenHost(path, O_RDWR | O_CREAT | O_TRUNC | LinkFlags(links), Access::kReadWrite);
}

Status File::OpenOrCreate(std::string_view path, Links links) {
  return OpenHost(path, O_RDWR | O_CREAT | LinkFlags(links), Access::kReadWrite);
}

Status File::CreateExclusive(std::string_view path, std::uint32_t mode) {
  return OpenHost(path, O_RDWR | O_CREAT | O_EXCL, Access::kReadWrite, mode & 0777);
}

Status File::OpenToAppend(std::string_view path, bool* created) {
  *created = false;
  const Status opened = OpenHost(path, O_WRONLY | O_APPEND, Access::kReadWrite);
  if (!opened.ok()) {
    // Made when it is missing, never emptied when another program made it meanwhile; a file
    // that is there but cannot be opened fails here again with its reason.
    if (Status rc = OpenHost(path, O_WRONLY | O_APPEND | O_CREAT, Access::kReadWrite); !rc.ok()) {
      return rc;
    }
    *created = opened == dos::kFileNotFound || opened == dos::kPathNotFound;
  }
  return SeekToEnd();
}

Status File::Close() {
  if (fd_ < 0) return Status();
  // Closing the description releases every lock this handle holds; close is not retried on
  // EINTR because the descriptor is gone either way.
  const int rc = ::close(fd_);
  fd_ = -1;
  locked_regions_.clear();
  if (rc == 0) return Status();
  return SystemFailure(FileOperation::kClose, name_, host_path_, errno, IoContext::kWrite);
}

Status File::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (*got < size) {
    const ssize_t n = ::pread(fd_, out + *got, size - *got, static_cast<off_t>(position_ + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      position_ += *got;
      return SystemFailure(FileOperation::kRead, name_, host_path_, errno, IoContext::kRead);
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  position_ += *got;
  return Status();
}

Status File::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  if (!writable_) return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kAccessDenied);
  if (Status rc = AskStepHook(FileStep::kWrite, name_, host_path_); !rc.ok()) return rc;
  std::size_t allowed = size;
  std::size_t before = 0;
  const int fault = AskWriteFaultHook(host_path_, position_, size, &before);
  if (fault != dos::kOk) allowed = std::min(before, size);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t n =
        ::pwrite(fd_, in + done, allowed - done, static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      position_ += done;
      return SystemFailure(FileOperation::kWrite, name_, host_path_, errno, IoContext::kWrite);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > 0) {
    TellFileEvent({.kind = FileEvent::Kind::kWrite,
                   .path = host_path_,
                   .file_id = file_id_,
                   .offset = position_,
                   .bytes = std::span<const std::uint8_t>(in, done)});
  }
  position_ += done;
  if (fault != dos::kOk) return OwnFailure(FileOperation::kWrite, name_, host_path_, fault);
  if (done == size) return Status();
  return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kDiskWriteError);
}

Status File::Seek(std::uint64_t offset) {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  position_ = offset;
  return Status();
}

Status File::SeekToEnd() {
  std::uint64_t size = 0;
  if (Status rc = Size(&size); !rc.ok()) return rc;
  position_ = size;
  return Status();
}

Status File::Size(std::uint64_t* size) const {
  *size = 0;
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, errno, IoContext::kOther);
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return Status();
}

Status File::Truncate() {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  if (!writable_) return OwnFailure(FileOperation::kCut, name_, host_path_, dos::kAccessDenied);
  if (Status hook = AskStepHook(FileStep::kTruncate, name_, host_path_); !hook.ok()) {
    return hook;
  }
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(position_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    return SystemFailure(FileOperation::kCut, name_, host_path_, errno, IoContext::kWrite);
  }
  TellFileEvent({.kind = FileEvent::Kind::kTruncate,
                 .path = host_path_,
                 .file_id = file_id_,
                 .offset = position_});
  return Status();
}

Status File::Sync() {
  if (fd_ < 0) return Status::Error(dos::kFileNotOpen);
  if (Status rc = AskStepHook(FileStep::kSync, name_, host_path_); !rc.ok()) return rc;
  if (::fsync(fd_) != 0) {
    return SystemFailure(FileOperation::kFlush, name_, host_path_, errno, IoContext::kWrite);
  }
  TellFileEvent({.kind = FileEvent::Kind::kSync, .path = host_path_, .file_id = file_id_});
  return Status();
}

bool SameOpenFile(int fd, int other_fd) {
  struct stat a;
  struct stat b;
  return ::fstat(fd, &a) == 0 && ::fstat(other_fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void WriteToDescriptor(int fd, std::string_view bytes) {
  std::size_t done = 0;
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
