#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_failure.h"

namespace kvot {
namespace {

WriteFaultHook g_write_fault_hook;
FileStepHook g_file_step_hook;
FileEventObserver g_file_event_observer;

int AskStepHook(FileStep step, const std::string& host_path) {
  return g_file_step_hook ? g_file_step_hook(step, host_path) : 0;
}

// The end of a locked region; kThroughEndOfFile reaches past every offset.
std::uint64_t RegionEnd(std::uint64_t offset, std::uint64_t length) {
  return length == kThroughEndOfFile ? kThroughEndOfFile : offset + length;
}

// The flock length of a region: 0 means through the end of the file and beyond.
off_t FlockLength(std::uint64_t length) {
  return length == kThroughEndOfFile ? 0 : static_cast<off_t>(length);
}

// An open-file-description lock request of `type` over a region.
struct flock RegionRequest(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = FlockLength(length);
  lock.l_pid = 0;
  return lock;
}

bool ParentExists(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  struct stat st;
  return ::stat(host_path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenError(int error_number, const std::string& host_path) {
  if (error_number == ENOENT && !ParentExists(host_path)) return dos::kPathNotFound;
  return DosErrorFromErrno(error_number, IoContext::kOpen);
}

// Notes a failure the operating system reported through `error_number` (errno) and returns its
// DOS error: that of an open for `kOpen`, else as `context` maps it.
int SystemFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                  int error_number, IoContext context) {
  const int dos_error = context == IoContext::kOpen ? OpenError(error_number, host_path)
                                                    : DosErrorFromErrno(error_number, context);
  return NoteFileFailure(operation, path, host_path, dos_error, error_number);
}

// Notes a failure that the operating system did not report (an unmapped drive, a refusal of a
// test's hook) and returns `dos_error`.
int OwnFailure(FileOperation operation, std::string_view path, const std::string& host_path,
               int dos_error) {
  return NoteFileFailure(operation, path, host_path, dos_error, 0);
}

FileOperation OperationOf(FileStep step) {
  switch (step) {
    case FileStep::kWrite:
      return FileOperation::kWrite;
    case FileStep::kTruncate:
      return FileOperation::kCut;
    case FileStep::kSync:
      return FileOperation::kFlush;
    case FileStep::kDelete:
      return FileOperation::kDelete;
    case FileStep::kRename:
      return FileOperation::kRename;
    case FileStep::kCreate:
      return FileOperation::kCreate;
    case FileStep::kLink:
      return FileOperation::kLink;
  }
  return FileOperation::kWrite;
}

// Asks the step hook; a refusal is noted as the step's failure.
int AskStepHook(FileStep step, std::string_view path, const std::string& host_path) {
  const int rc = AskStepHook(step, host_path);
  if (rc != dos::kOk) OwnFailure(OperationOf(step), path, host_path, rc);
  return rc;
}

int LinkFlags(Links links) { return links == Links::kRefused ? O_NOFOLLOW : 0; }

int StatPath(std::string_view path, struct stat* st) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) return rc;
  if (host.empty()) return dos::kFileNotFound;
  if (::stat(host.c_str(), st) != 0) return OpenError(errno, host);
  return dos::kOk;
}

}  // namespace

bool IsValidOpenMode(std::uint8_t mode) {
  const int access = mode & 0x0F;
  const int sharing = mode & 0xF0;
  return access <= 2 && sharing <= 64 && (sharing % 16) == 0;
}

void SetWriteFaultHook(WriteFaultHook hook) { g_write_fault_hook = std::move(hook); }
void SetFileStepHook(FileStepHook hook) { g_file_step_hook = std::move(hook); }
void SetFileEventObserver(FileEventObserver observer) {
  g_file_event_observer = std::move(observer);
}

void TellFileEvent(const FileEvent& event) {
  if (g_file_event_observer) g_file_event_observer(event);
}

std::uint64_t FileIdOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  return (static_cast<std::uint64_t>(st.st_dev) << 48) ^ static_cast<std::uint64_t>(st.st_ino);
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

int File::OpenHost(std::string_view path, int flags, Access access, std::uint32_t mode,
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
  const bool observed = g_file_event_observer && (flags & O_CREAT) != 0;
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
    return NoteFileFailure(operation, path, host, dos::kAccessDenied, ELOOP);
  }
  if (fd < 0) return SystemFailure(operation, path, host, errno, IoContext::kOpen);
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  const bool directory = stated && S_ISDIR(st.st_mode);
  if (directory || (ordinary_only && (!stated || !S_ISREG(st.st_mode) || st.st_nlink != 1))) {
    ::close(fd);
    return NoteFileFailure(operation, path, host, dos::kAccessDenied, directory ? EISDIR : ELOOP);
  }
  fd_ = fd;
  name_ = std::string(path);
  file_id_ = g_file_event_observer ? FileIdOf(fd) : 0;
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
  return dos::kOk;
}

int File::OpenExisting(std::string_view path, std::uint8_t mode, Links links) {
  if (!IsValidOpenMode(mode)) return dos::kBadAccessCode;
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

int File::Create(std::string_view path, Links links) {
  return OpenHost(path, O_RDWR | O_CREAT | O_TRUNC | LinkFlags(links), Access::kReadWrite);
}

int File::OpenOrCreate(std::string_view path, Links links) {
  return OpenHost(path, O_RDWR | O_CREAT | LinkFlags(links), Access::kReadWrite);
}

int File::CreateExclusive(std::string_view path, std::uint32_t mode) {
  return OpenHost(path, O_RDWR | O_CREAT | O_EXCL, Access::kReadWrite, mode & 0777);
}

int File::OpenToAppend(std::string_view path, bool* created) {
  *created = false;
  const int opened = OpenHost(path, O_WRONLY | O_APPEND, Access::kReadWrite);
  if (opened != dos::kOk) {
    // Made when it is missing, never emptied when another program made it meanwhile; a file
    // that is there but cannot be opened fails here again with its reason.
    if (int rc = OpenHost(path, O_WRONLY | O_APPEND | O_CREAT, Access::kReadWrite);
        rc != dos::kOk) {
      return rc;
    }
    *created = opened == dos::kFileNotFound || opened == dos::kPathNotFound;
  }
  return SeekToEnd();
}

int File::OpenNoFollow(std::string_view path) {
  // Non-blocking, so that a pipe planted at the name cannot hold the program up.
  return OpenHost(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK, Access::kReadWrite, 0666,
                  /*ordinary_only=*/true);
}

int File::CreateNoFollow(std::string_view path, std::uint32_t mode, bool* removed_other) {
  *removed_other = false;
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kCreate, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kCreate, path, host, dos::kFileNotFound);
  if (int rc = AskStepHook(FileStep::kCreate, path, host); rc != dos::kOk) return rc;
  // Someone may put something at the name again between the removal and the creation: the
  // exclusive creation then fails, and the name is cleared once more.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const NameKind kind = KindOfName(path);
    if (kind == NameKind::kDirectory) {
      return NoteFileFailure(FileOperation::kCreate, path, host, dos::kAccessDenied, EISDIR);
    }
    if (kind != NameKind::kMissing) {
      if (int rc = DeleteFile(path); rc != dos::kOk) return rc;
      if (kind == NameKind::kOther) *removed_other = true;
    }
    const int rc = OpenHost(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, Access::kReadWrite,
                            mode & 0777, /*ordinary_only=*/true);
    if (rc == dos::kFileExists) continue;
    if (rc != dos::kOk) return rc;
    // The mode the file is created with is narrowed by the umask; the copy gets the mode of
    // what it copies.
    if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0) {
      const int error = SystemFailure(FileOperation::kCreate, path, host, errno, IoContext::kWrite);
      Close();
      return error;
    }
    return dos::kOk;
  }
  return OwnFailure(FileOperation::kCreate, path, host, dos::kFileExists);
}

int File::CreateUnique(std::string_view directory, std::string_view prefix,
                       std::string_view extension, std::string* path) {
  constexpr int kAttempts = 200;
  static std::mt19937 generator{std::random_device{}()};
  path->clear();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(generator() & 0xFFFF));
    const std::string name =
        std::string(directory) + std::string(prefix) + digits + std::string(extension);
    if (attempt == 0) {
      std::string host;
      if (int rc = MapPath(name, &host); rc != dos::kOk) {
        return OwnFailure(FileOperation::kCreate, name, "", rc);
      }
      if (int rc = AskStepHook(FileStep::kCreate, name, host); rc != dos::kOk) return rc;
    }
    const int rc = CreateExclusive(name);
    if (rc == dos::kFileExists) continue;
    if (rc == dos::kOk) *path = name;
    return rc;
  }
  return OwnFailure(FileOperation::kCreate, directory, "", dos::kFileExists);
}

int File::Close() {
  if (fd_ < 0) return dos::kOk;
  // Closing the description releases every lock this handle holds; close is not retried on
  // EINTR because the descriptor is gone either way.
  const int rc = ::close(fd_);
  fd_ = -1;
  locked_regions_.clear();
  if (rc == 0) return dos::kOk;
  return SystemFailure(FileOperation::kClose, name_, host_path_, errno, IoContext::kWrite);
}

int File::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return dos::kFileNotOpen;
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
  return dos::kOk;
}

int File::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (!writable_) return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kAccessDenied);
  if (int rc = AskStepHook(FileStep::kWrite, name_, host_path_); rc != dos::kOk) return rc;
  std::size_t allowed = size;
  int fault = dos::kOk;
  if (g_write_fault_hook) {
    std::size_t before = 0;
    fault = g_write_fault_hook(host_path_, position_, size, &before);
    if (fault != dos::kOk) allowed = std::min(before, size);
  }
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
  if (done == size) return dos::kOk;
  return OwnFailure(FileOperation::kWrite, name_, host_path_, dos::kDiskWriteError);
}

int File::Seek(std::uint64_t offset) {
  if (fd_ < 0) return dos::kFileNotOpen;
  position_ = offset;
  return dos::kOk;
}

int File::SeekToEnd() {
  std::uint64_t size = 0;
  if (int rc = Size(&size); rc != dos::kOk) return rc;
  position_ = size;
  return dos::kOk;
}

int File::Size(std::uint64_t* size) const {
  *size = 0;
  if (fd_ < 0) return dos::kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, errno, IoContext::kOther);
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return dos::kOk;
}

int File::Truncate() {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (!writable_) return OwnFailure(FileOperation::kCut, name_, host_path_, dos::kAccessDenied);
  if (int hook = AskStepHook(FileStep::kTruncate, name_, host_path_); hook != dos::kOk) {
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
  return dos::kOk;
}

int File::Sync() {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (int rc = AskStepHook(FileStep::kSync, name_, host_path_); rc != dos::kOk) return rc;
  if (::fsync(fd_) != 0) {
    return SystemFailure(FileOperation::kFlush, name_, host_path_, errno, IoContext::kWrite);
  }
  TellFileEvent({.kind = FileEvent::Kind::kSync, .path = host_path_, .file_id = file_id_});
  return dos::kOk;
}

int File::Mode(std::uint32_t* mode) const {
  *mode = 0;
  if (fd_ < 0) return dos::kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno, IoContext::kOther);
  *mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  return dos::kOk;
}

int File::Owner(FileOwner* owner) const {
  *owner = {};
  if (fd_ < 0) return dos::kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    return SystemFailure(FileOperation::kLook, name_, host_path_, errno, IoContext::kOther);
  }
  owner->user = static_cast<std::uint32_t>(st.st_uid);
  owner->group = static_cast<std::uint32_t>(st.st_gid);
  owner->mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  owner->links = static_cast<std::uint64_t>(st.st_nlink);
  owner->id = FileIdOf(fd_);
  return dos::kOk;
}

int File::SetOwner(const FileOwner& owner) {
  if (fd_ < 0) return dos::kFileNotOpen;
  // The owner first: a change of owner may clear the set-id bits that the mode then restores.
  if (::fchown(fd_, static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) != 0 ||
      ::fchmod(fd_, static_cast<mode_t>(owner.mode & 07777)) != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, errno, IoContext::kWrite);
  }
  return dos::kOk;
}

int File::SetMode(std::uint32_t mode) {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
    return SystemFailure(FileOperation::kCreate, name_, host_path_, errno, IoContext::kWrite);
  }
  return dos::kOk;
}

bool File::IsAt(std::string_view path) const {
  std::string host;
  if (fd_ < 0 || MapPath(path, &host) != dos::kOk || host.empty()) return false;
  struct stat mine;
  struct stat named;
  return ::fstat(fd_, &mine) == 0 && ::lstat(host.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

int File::LockRegion(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return dos::kBadHandle;
  for (const auto& [held_offset, held_length] : locked_regions_) {
    const bool overlaps = length > 0 && held_length > 0 &&
                          offset < RegionEnd(held_offset, held_length) &&
                          held_offset < RegionEnd(offset, length);
    if (overlaps) return dos::kLockViolation;
  }
  if (length > 0) {
    struct flock lock = RegionRequest(exclusive_locks_ ? F_WRLCK : F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) return dos::kLockViolation;
      return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
    }
  }
  locked_regions_.emplace_back(offset, length);
  return dos::kOk;
}

int File::UnlockRegion(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return dos::kBadHandle;
  auto held =
      std::find(locked_regions_.begin(), locked_regions_.end(), std::make_pair(offset, length));
  if (held == locked_regions_.end()) return dos::kLockViolation;
  if (length > 0) {
    struct flock lock = RegionRequest(F_UNLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
    }
  }
  locked_regions_.erase(held);
  return dos::kOk;
}

int File::TestRegion(std::uint64_t offset, std::uint64_t length, bool* held) const {
  *held = false;
  if (fd_ < 0) return dos::kBadHandle;
  if (length == 0) return dos::kOk;
  struct flock lock = RegionRequest(F_WRLCK, offset, length);
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) {
    return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
  }
  *held = lock.l_type != F_UNLCK;
  return dos::kOk;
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

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) == dos::kOk && S_ISREG(st.st_mode);
}

NameKind KindOfName(std::string_view path) {
  std::string host;
  if (MapPath(path, &host) != dos::kOk || host.empty()) return NameKind::kMissing;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return NameKind::kMissing;
  if (S_ISDIR(st.st_mode)) return NameKind::kDirectory;
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) return NameKind::kOrdinaryFile;
  return NameKind::kOther;
}

bool IsSymbolicLink(std::string_view path) {
  std::string host;
  if (MapPath(path, &host) != dos::kOk || host.empty()) return false;
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) == dos::kOk && S_ISDIR(st.st_mode);
}

int FileSize(std::string_view path, std::uint64_t* size) {
  *size = 0;
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) {
    return SystemFailure(FileOperation::kLook, path, host, host.empty() ? ENOENT : errno,
                         IoContext::kOpen);
  }
  if (!S_ISREG(st.st_mode)) {
    return NoteFileFailure(FileOperation::kLook, path, host, dos::kFileNotFound,
                           S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return dos::kOk;
}

int FileMode(std::string_view path, std::uint32_t* mode) {
  *mode = 0;
  struct stat st;
  if (int rc = StatPath(path, &st); rc != dos::kOk) return rc;
  *mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  return dos::kOk;
}

int FileIdOfName(std::string_view path, std::uint64_t* id) {
  *id = 0;
  struct stat st;
  if (int rc = StatPath(path, &st); rc != dos::kOk) return rc;
  *id = (static_cast<std::uint64_t>(st.st_dev) << 48) ^ static_cast<std::uint64_t>(st.st_ino);
  return dos::kOk;
}

int ResolveLinks(std::string_view path, std::string* host_path) {
  host_path->clear();
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kLook, path, host, dos::kFileNotFound);
  char* resolved = ::realpath(host.c_str(), nullptr);
  if (resolved == nullptr) {
    return SystemFailure(FileOperation::kLook, path, host, errno, IoContext::kOpen);
  }
  *host_path = resolved;
  std::free(resolved);
  return dos::kOk;
}

int ModifiedAt(std::string_view path, std::int64_t* nanoseconds) {
  *nanoseconds = 0;
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kLook, path, host, dos::kFileNotFound);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    return SystemFailure(FileOperation::kLook, path, host, errno, IoContext::kOpen);
  }
  *nanoseconds = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  return dos::kOk;
}

int MarkModifiedNow(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kWrite, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kWrite, path, host, dos::kFileNotFound);
  const struct timespec now[2] = {{.tv_sec = 0, .tv_nsec = UTIME_NOW},
                                  {.tv_sec = 0, .tv_nsec = UTIME_NOW}};
  if (::utimensat(AT_FDCWD, host.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0) {
    return SystemFailure(FileOperation::kWrite, path, host, errno, IoContext::kOpen);
  }
  return dos::kOk;
}

int LookAtFile(std::string_view path, FileFacts* facts) {
  *facts = FileFacts{};
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return dos::kOk;
  // The links at the name itself, one after the other, to see whether one leads into /proc;
  // links among the directories above it are the sysop's, and are not looked at.
  const auto in_proc = [](const std::string& name) {
    return name == "/proc" || name.starts_with("/proc/");
  };
  std::string name = std::filesystem::path(host).lexically_normal().string();
  if (in_proc(name)) facts->proc_target = name;
  for (int hop = 0; hop < 40 && facts->proc_target.empty(); ++hop) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length <= 0) break;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') {
      const std::size_t slash = name.rfind('/');
      target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
    }
    name = std::filesystem::path(target).lexically_normal().string();
    if (in_proc(name)) facts->proc_target = name;
  }
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return dos::kOk;
    return SystemFailure(FileOperation::kLook, path, host, errno, IoContext::kOpen);
  }
  facts->exists = true;
  using Kind = FileFacts::Kind;
  facts->kind = S_ISREG(st.st_mode)                          ? Kind::kRegular
                : S_ISDIR(st.st_mode)                        ? Kind::kDirectory
                : S_ISFIFO(st.st_mode)                       ? Kind::kFifo
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? Kind::kDevice
                : S_ISSOCK(st.st_mode)                       ? Kind::kSocket
                                                             : Kind::kOther;
  facts->device = static_cast<std::uint64_t>(st.st_dev);
  facts->inode = static_cast<std::uint64_t>(st.st_ino);
  facts->mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  return dos::kOk;
}

int DeleteFile(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kDelete, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kDelete, path, host, dos::kFileNotFound);
  if (int rc = AskStepHook(FileStep::kDelete, path, host); rc != dos::kOk) return rc;
  if (::unlink(host.c_str()) != 0) {
    return SystemFailure(FileOperation::kDelete, path, host, errno, IoContext::kOpen);
  }
  TellFileEvent({.kind = FileEvent::Kind::kDelete, .path = host});
  return dos::kOk;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string host_from;
  std::string host_to;
  if (int rc = MapPath(from, &host_from); rc != dos::kOk) {
    return OwnFailure(FileOperation::kRename, from, "", rc);
  }
  if (int rc = MapPath(to, &host_to); rc != dos::kOk) {
    return OwnFailure(FileOperation::kRename, to, "", rc);
  }
  if (host_from.empty() || host_to.empty()) {
    return OwnFailure(FileOperation::kRename, host_from.empty() ? from : to, "",
                      dos::kFileNotFound);
  }
  if (int rc = AskStepHook(FileStep::kRename, to, host_to); rc != dos::kOk) return rc;
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) {
    if (errno == EXDEV) {
      return NoteFileFailure(FileOperation::kRename, from, host_from, dos::kNotSameDevice, EXDEV);
    }
    return SystemFailure(FileOperation::kRename, from, host_from, errno, IoContext::kOpen);
  }
  TellFileEvent({.kind = FileEvent::Kind::kRename, .path = host_from, .new_path = host_to});
  return dos::kOk;
}

int LinkFile(std::string_view from, std::string_view to) {
  std::string host_from;
  std::string host_to;
  if (int rc = MapPath(from, &host_from); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLink, from, "", rc);
  }
  if (int rc = MapPath(to, &host_to); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLink, to, "", rc);
  }
  if (host_from.empty() || host_to.empty()) {
    return OwnFailure(FileOperation::kLink, host_from.empty() ? from : to, "", dos::kFileNotFound);
  }
  if (int rc = AskStepHook(FileStep::kLink, to, host_to); rc != dos::kOk) return rc;
  if (::link(host_from.c_str(), host_to.c_str()) != 0) {
    const int error_number = errno;
    switch (error_number) {
      case EEXIST:
        return NoteFileFailure(FileOperation::kLink, to, host_to, dos::kFileExists, EEXIST);
      // What file systems without hard links answer (FAT says EPERM).
      case EPERM:
      case EOPNOTSUPP:
      case ENOSYS:
        return NoteFileFailure(FileOperation::kLink, to, host_to, dos::kInvalidFunction,
                               error_number);
      case EXDEV:
        return NoteFileFailure(FileOperation::kLink, to, host_to, dos::kNotSameDevice, EXDEV);
      default:
        return SystemFailure(FileOperation::kLink, from, host_from, error_number, IoContext::kOpen);
    }
  }
  TellFileEvent({.kind = FileEvent::Kind::kLink, .path = host_from, .new_path = host_to});
  return dos::kOk;
}

int SyncDirectoryOf(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kFlush, path, "", rc);
  }
  const std::size_t slash = host.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return SystemFailure(FileOperation::kFlush, directory, directory, errno, IoContext::kOpen);
  }
  const int rc = ::fsync(fd) == 0 ? dos::kOk
                                  : SystemFailure(FileOperation::kFlush, directory, directory,
                                                  errno, IoContext::kWrite);
  ::close(fd);
  if (rc == dos::kOk) TellFileEvent({.kind = FileEvent::Kind::kSyncDirectory, .path = directory});
  return rc;
}

int MakeDirectory(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kMakeDirectory, path, "", rc);
  }
  if (host.empty())
    return OwnFailure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound);
  if (::mkdir(host.c_str(), 0777) != 0) {
    if (errno == ENOENT) {
      return NoteFileFailure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound, ENOENT);
    }
    return SystemFailure(FileOperation::kMakeDirectory, path, host, errno, IoContext::kWrite);
  }
  TellFileEvent({.kind = FileEvent::Kind::kMakeDirectory, .path = host});
  return dos::kOk;
}

int MayWrite(std::string_view path, bool recreates) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kOpen, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kCreate, path, host, dos::kFileNotFound);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      // A file made in the directory needs both.
      if (::faccessat(AT_FDCWD, host.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return dos::kOk;
      return SystemFailure(FileOperation::kCreate, path, host, errno, IoContext::kOpen);
    }
    if (::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0) return dos::kOk;
    return SystemFailure(recreates ? FileOperation::kCreate : FileOperation::kOpen, path, host,
                         errno, IoContext::kOpen);
  }
  if (errno != ENOENT)
    return SystemFailure(FileOperation::kOpen, path, host, errno, IoContext::kOpen);
  const std::size_t slash = host.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return NoteFileFailure(FileOperation::kCreate, path, host, dos::kPathNotFound, ENOENT);
  }
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return dos::kOk;
  return SystemFailure(FileOperation::kCreate, path, host, errno, IoContext::kOpen);
}

int ListFiles(std::string_view directory, std::vector<std::string>* names) {
  names->clear();
  std::string host;
  if (int rc = MapPath(directory, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kList, directory, "", rc);
  }
  if (host.empty()) host.push_back('.');
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    const int error_number = errno;
    return NoteFileFailure(
        FileOperation::kList, directory, host,
        error_number == ENOENT ? dos::kPathNotFound : OpenError(error_number, host), error_number);
  }
  const std::string prefix = EndsWithSeparator(host) ? host : host + "/";
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // The directory entry tells the kind of most files; only a link, or an entry of a file
    // system that does not tell, is looked at on its own.
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      regular = ::stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return dos::kOk;
}

int ListNames(std::string_view directory, std::vector<std::string>* names) {
  names->clear();
  std::string host;
  if (int rc = MapPath(directory, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kList, directory, "", rc);
  }
  if (host.empty()) host.push_back('.');
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    const int error_number = errno;
    return NoteFileFailure(
        FileOperation::kList, directory, host,
        error_number == ENOENT ? dos::kPathNotFound : OpenError(error_number, host), error_number);
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return dos::kOk;
}

}  // namespace kvot
