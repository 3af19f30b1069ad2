// The host's file system: each operation one system call, retried when a signal interrupts it.
#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kvot {
namespace {

// The macros compare the whole type field, so at most one of them matches and their order does not
// matter. Character and block devices share one kind.
NameFacts::Kind KindOf(mode_t mode) {
  using Kind = NameFacts::Kind;
  if (S_ISREG(mode)) return Kind::kRegular;
  if (S_ISDIR(mode)) return Kind::kDirectory;
  if (S_ISLNK(mode)) return Kind::kSymbolicLink;
  if (S_ISFIFO(mode)) return Kind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::kDevice;
  if (S_ISSOCK(mode)) return Kind::kSocket;
  return Kind::kOther;
}

// A system call's result: 0, or the errno it failed with.
int Result(int rc) { return rc == 0 ? 0 : errno; }

// For calls that return 0 on success and set errno otherwise. The call may run several times, so
// it must be repeatable, and nothing may come between it and Result that could change errno.
template <class Call>
int Retried(Call call) {
  int rc;
  do {
    rc = call();
  } while (rc != 0 && errno == EINTR);
  return Result(rc);
}

// The file behind an open descriptor.
class RealOpenFile final : public OpenFile {
 public:
  RealOpenFile(int fd, bool append) : fd_(fd), append_(append) {}
  ~RealOpenFile() override {
    // Closes only what Close has not closed already. An error is lost here, so a caller that must
    // know about it calls Close first.
    if (fd_ >= 0) ::close(fd_);
  }
  RealOpenFile(const RealOpenFile&) = delete;
  RealOpenFile& operator=(const RealOpenFile&) = delete;

  int Close() override {
    // Not retried on EINTR: the descriptor is gone either way.
    const int rc = ::close(fd_);
    // Cleared even after a failed close: the number may soon belong to another file, which the
    // destructor would otherwise close.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // One pread may give less than was asked, so the loop goes on to the full size or the end of
    // the file. Reading 50 bytes at offset 80 of a 100-byte file gets 20, then 0, and returns 0
    // with *got at 20. After an error *got still counts what came before it.
    while (*got < size) {
      const ssize_t n = ::pread(fd_, out + *got, size - *got, static_cast<off_t>(offset + *got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;
      *got += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
              std::size_t* written) override {
    *written = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // A partial write continues where it stopped: if 4096 of 10000 bytes are taken at offset 0,
    // the next call writes the other 5904 at offset 4096. After an error *written tells how much
    // was accepted.
    while (*written < size) {
      // A descriptor opened to append writes at the end whatever the offset; write() says so
      // plainly.
      const ssize_t n = append_ ? ::write(fd_, in + *written, size - *written)
                                : ::pwrite(fd_, in + *written, size - *written,
                                           static_cast<off_t>(offset + *written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;  // a write that makes no progress: the caller sees it short
      *written += static_cast<std::size_t>(n);
    }
    return 0;
  }

  // A size beyond the present end lengthens the file with zero bytes.
  int Truncate(std::uint64_t size) override {
    return Retried([&] { return ::ftruncate(fd_, static_cast<off_t>(size)); });
  }
  int Sync() override { return Result(::fsync(fd_)); }
  int Facts(NameFacts* facts) const override {
    struct stat st;
    // Asks the descriptor and not a path, so the answer is about the opened file even after its
    // name was moved or replaced.
    if (::fstat(fd_, &st) != 0) return errno;
    *facts = NameFactsOf(st);
    return 0;
  }
  int SetOwner(std::uint32_t user, std::uint32_t group) override {
    return Result(::fchown(fd_, user, group));
  }
  int SetMode(std::uint32_t mode) override {
    return Result(::fchmod(fd_, static_cast<mode_t>(mode)));
  }

  // The lock belongs to this open file description and not to the process: a second open of the
  // same file in this process conflicts with it, and closing that other one does not release it.
  // F_OFD_SETLK does not wait.
  int Lock(std::uint64_t offset, std::uint64_t length, bool exclusive) override {
    struct flock lock = Request(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return 0;
    // Either errno may mean that another holder is in the way; callers need to test only for
    // EAGAIN.
    return errno == EACCES ? EAGAIN : errno;
  }
  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = Request(F_UNLCK, offset, length);
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
  }
  int TestLock(std::uint64_t offset, std::uint64_t length, bool* held) const override {
    *held = false;
    // A write lock conflicts with shared and exclusive locks alike, so asking for one finds both.
    // The kernel overwrites the request with a conflicting lock, or sets F_UNLCK when there is
    // none. Locks held through this same open file do not conflict and are not reported.
    struct flock lock = Request(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return errno;
    *held = lock.l_type != F_UNLCK;
    return 0;
  }
  // The descriptor stays owned by this object, and is -1 after Close.
  int Descriptor() const override { return fd_; }

 private:
  // An open-file-description lock request; a length of 0 reaches through the end of the file.
  static struct flock Request(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    // The open-file-description commands demand a zero pid and fail with EINVAL otherwise.
    lock.l_pid = 0;
    return lock;
  }

  int fd_;
  bool append_;
};

}  // namespace

// The type bits go into the kind and are masked out of the mode: 0100644 becomes kRegular with
// 0644. Seconds are widened to 64 bits before the multiplication, so 2 s and 5 ns give
// 2'000'000'005.
NameFacts NameFactsOf(const struct stat& st) {
  return NameFacts{
      .kind = KindOf(st.st_mode),
      .mode = static_cast<std::uint32_t>(st.st_mode) & 07777,
      .user = static_cast<std::uint32_t>(st.st_uid),
      .group = static_cast<std::uint32_t>(st.st_gid),
      .links = static_cast<std::uint64_t>(st.st_nlink),
      .size = static_cast<std::uint64_t>(st.st_size),
      .device = static_cast<std::uint64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .modified_nanoseconds = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

int RealFileSystem::Open(const std::string& path, const OpenRequest& request,
                         std::unique_ptr<OpenFile>* file) {
  // Lets go of any file the caller's pointer held, and leaves it null if the open fails.
  file->reset();
  // Keeps the descriptor from being inherited by a program this process starts.
  int flags = O_CLOEXEC;
  switch (request.access) {
    case OpenRequest::Access::kRead:
      flags |= O_RDONLY;
      break;
    case OpenRequest::Access::kWrite:
      flags |= O_WRONLY;
      break;
    case OpenRequest::Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (request.create) flags |= O_CREAT;
  if (request.exclusive) flags |= O_EXCL;
  if (request.truncate) flags |= O_TRUNC;
  if (request.append) flags |= O_APPEND;
  if (request.no_follow) flags |= O_NOFOLLOW;
  if (request.non_blocking) flags |= O_NONBLOCK;
  int fd;
  do {
    // The mode counts only when the file is created, and the process's creation mask is taken off
    // it.
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(request.mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *file = std::make_unique<RealOpenFile>(fd, request.append);
  return 0;
}

int RealFileSystem::Facts(const std::string& path, bool follow_links, NameFacts* facts) {
  struct stat st;
  // They differ for a link: with a dangling one stat fails with ENOENT, while lstat describes the
  // link itself.
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return errno;
  *facts = NameFactsOf(st);
  return 0;
}

int RealFileSystem::ReadLink(const std::string& path, std::string* target) {
  target->assign(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), target->data(), target->size());
  if (length < 0) {
    target->clear();
    return errno;
  }
  // readlink adds no terminator and gives only a length, so the zero-filled buffer is cut to it.
  target->resize(static_cast<std::size_t>(length));
  return 0;
}

int RealFileSystem::ResolveLinks(const std::string& path, std::string* resolved) {
  // With a null buffer realpath allocates the result with malloc, hence the free below. Each part
  // of the path must exist.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno;
  *resolved = real;
  std::free(real);
  return 0;
}

int RealFileSystem::MayWrite(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  // Making or removing a name in a directory takes search permission as well as write permission.
  const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  // AT_EACCESS checks the effective user and group, which are the ones an open would be judged by;
  // plain access checks the real ones.
  return Result(::faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS));
}

// An existing `to` is replaced in one step, so other processes see either the old file or the new
// one. Across file systems it fails with EXDEV.
int RealFileSystem::Rename(const std::string& from, const std::string& to) {
  return Result(::rename(from.c_str(), to.c_str()));
}

// Unlike Rename, this fails with EEXIST when `to` exists.
int RealFileSystem::Link(const std::string& from, const std::string& to) {
  return Result(::link(from.c_str(), to.c_str()));
}

// The target is stored as text and need not exist.
int RealFileSystem::MakeSymbolicLink(const std::string& target, const std::string& path) {
  return Result(::symlink(target.c_str(), path.c_str()));
}

// Takes away the name only; a file still open keeps its data until the last descriptor is closed.
int RealFileSystem::Remove(const std::string& path) { return Result(::unlink(path.c_str())); }

int RealFileSystem::MakeDirectory(const std::string& path, std::uint32_t mode) {
  return Result(::mkdir(path.c_str(), static_cast<mode_t>(mode)));
}

int RealFileSystem::RemoveDirectory(const std::string& path) {
  return Result(::rmdir(path.c_str()));
}

// Entries come in the order the directory gives them, unsorted. A link is listed as a link,
// whatever it leads to.
int RealFileSystem::List(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  // An empty name stands for the current directory, which opendir would not accept as "".
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return errno;
  using Kind = NameFacts::Kind;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry listed{.name = name, .kind = Kind::kOther, .kind_known = true};
    switch (entry->d_type) {
      case DT_REG:
        listed.kind = Kind::kRegular;
        break;
      case DT_DIR:
        listed.kind = Kind::kDirectory;
        break;
      case DT_LNK:
        listed.kind = Kind::kSymbolicLink;
        break;
      case DT_FIFO:
        listed.kind = Kind::kFifo;
        break;
      case DT_CHR:
      case DT_BLK:
        listed.kind = Kind::kDevice;
        break;
      case DT_SOCK:
        listed.kind = Kind::kSocket;
        break;
      default:
        // Some file systems report no type here. The kind then stays kOther and kind_known tells
        // the caller not to rely on it.
        listed.kind_known = false;
        break;
    }
    entries->push_back(std::move(listed));
  }
  ::closedir(dir);
  return 0;
}

// Syncing a file does not by itself make its name durable; a new or renamed entry needs its
// directory synced too.
int RealFileSystem::SyncDirectory(const std::string& directory) {
  int fd;
  do {
    fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // The errno is saved in rc before the close, which could overwrite it.
  const int rc = Result(::fsync(fd));
  ::close(fd);
  return rc;
}

int RealFileSystem::TouchModified(const std::string& path) {
  // The pair is access time, then modification time, and both become the present. With UTIME_NOW
  // in both, write permission is enough; other times would need ownership.
  const struct timespec now[2] = {{.tv_sec = 0, .tv_nsec = UTIME_NOW},
                                  {.tv_sec = 0, .tv_nsec = UTIME_NOW}};
  return Result(::utimensat(AT_FDCWD, path.c_str(), now, AT_SYMLINK_NOFOLLOW));
}

int RealFileSystem::OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                                std::string* path) {
  file->reset();
  std::string pattern = directory;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "kvot-XXXXXX";
  // mkstemp writes the chosen name over the X's in place, so it needs a writable, NUL-terminated
  // copy. For "/tmp" the pattern is "/tmp/kvot-XXXXXX"; an empty directory leaves it relative to
  // the current one.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  *path = pattern;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return errno;
  // The file is ours alone (mode 0600, and in a sticky directory nobody else can replace the
  // name) until its name is gone again.
  *path = name.data();
  ::unlink(name.data());
  *file = std::make_unique<RealOpenFile>(fd, false);
  return 0;
}

std::uint32_t RealFileSystem::CreationMask() {
  // umask can only be read by setting it; the two calls are back to back.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<std::uint32_t>(mask);
}

}  // namespace kvot
