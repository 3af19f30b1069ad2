// What a name is: its kind, size, mode, identity and times, what it leads to, and whether this
// process may write there.
#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// The kind and mode of the file `path` names, following links; the failure of the look names it.
Status StatPath(std::string_view path, struct stat* st) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return Failure(FileOperation::kLook, path, host, dos::kFileNotFound, ENOENT);
  if (::stat(host.c_str(), st) != 0) {
    return SystemFailure(FileOperation::kLook, path, host, errno, IoContext::kOpen);
  }
  return Status();
}

}  // namespace

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(path, &st).ok() && S_ISREG(st.st_mode);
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
  return StatPath(path, &st).ok() && S_ISDIR(st.st_mode);
}

Status FileSize(std::string_view path, std::uint64_t* size) {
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
    return Failure(FileOperation::kLook, path, host, dos::kFileNotFound,
                   S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return Status();
}

Status FileMode(std::string_view path, std::uint32_t* mode) {
  *mode = 0;
  struct stat st;
  if (Status looked = StatPath(path, &st); !looked.ok()) return looked;
  *mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  return Status();
}

Status FileIdOfName(std::string_view path, std::uint64_t* id) {
  *id = 0;
  struct stat st;
  if (Status looked = StatPath(path, &st); !looked.ok()) return looked;
  *id = FileIdOf(st);
  return Status();
}

Status ResolveLinks(std::string_view path, std::string* host_path) {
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
  return Status();
}

Status ModifiedAt(std::string_view path, std::int64_t* nanoseconds) {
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
  return Status();
}

Status MarkModifiedNow(std::string_view path) {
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
  return Status();
}

Status LookAtFile(std::string_view path, FileFacts* facts) {
  *facts = FileFacts{};
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return Status();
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
    if (errno == ENOENT || errno == ENOTDIR) return Status();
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
  return Status();
}

Status MayWrite(std::string_view path, bool recreates) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kOpen, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kCreate, path, host, dos::kFileNotFound);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      // A file made in the directory needs both.
      if (::faccessat(AT_FDCWD, host.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return Status();
      return SystemFailure(FileOperation::kCreate, path, host, errno, IoContext::kOpen);
    }
    if (::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0) return Status();
    return SystemFailure(recreates ? FileOperation::kCreate : FileOperation::kOpen, path, host,
                         errno, IoContext::kOpen);
  }
  if (errno != ENOENT)
    return SystemFailure(FileOperation::kOpen, path, host, errno, IoContext::kOpen);
  const std::size_t slash = host.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Failure(FileOperation::kCreate, path, host, dos::kPathNotFound, ENOENT);
  }
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return Status();
  return SystemFailure(FileOperation::kCreate, path, host, errno, IoContext::kOpen);
}

}  // namespace kvot
