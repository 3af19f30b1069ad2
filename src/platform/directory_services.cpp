// The names in a directory: removing, renaming and linking them, forcing them to disk, making a
// directory, and listing one.
#include "platform/directory_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_hooks.h"
#include "platform/file_internal.h"

namespace kvot {

Status DeleteFile(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kDelete, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kDelete, path, host, dos::kFileNotFound);
  if (Status rc = AskStepHook(FileStep::kDelete, path, host); !rc.ok()) return rc;
  if (::unlink(host.c_str()) != 0) {
    return SystemFailure(FileOperation::kDelete, path, host, errno, IoContext::kOpen);
  }
  TellFileEvent({.kind = FileEvent::Kind::kDelete, .path = host});
  return Status();
}

Status RenameFile(std::string_view from, std::string_view to) {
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
  if (Status rc = AskStepHook(FileStep::kRename, to, host_to); !rc.ok()) return rc;
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) {
    if (errno == EXDEV) {
      return Failure(FileOperation::kRename, from, host_from, dos::kNotSameDevice, EXDEV);
    }
    return SystemFailure(FileOperation::kRename, from, host_from, errno, IoContext::kOpen);
  }
  TellFileEvent({.kind = FileEvent::Kind::kRename, .path = host_from, .new_path = host_to});
  return Status();
}

Status LinkFile(std::string_view from, std::string_view to) {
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
  if (Status rc = AskStepHook(FileStep::kLink, to, host_to); !rc.ok()) return rc;
  if (::link(host_from.c_str(), host_to.c_str()) != 0) {
    const int error_number = errno;
    switch (error_number) {
      case EEXIST:
        return Failure(FileOperation::kLink, to, host_to, dos::kFileExists, EEXIST);
      // What file systems without hard links answer (FAT says EPERM).
      case EPERM:
      case EOPNOTSUPP:
      case ENOSYS:
        return Failure(FileOperation::kLink, to, host_to, dos::kInvalidFunction, error_number);
      case EXDEV:
        return Failure(FileOperation::kLink, to, host_to, dos::kNotSameDevice, EXDEV);
      default:
        return SystemFailure(FileOperation::kLink, from, host_from, error_number, IoContext::kOpen);
    }
  }
  TellFileEvent({.kind = FileEvent::Kind::kLink, .path = host_from, .new_path = host_to});
  return Status();
}

Status SyncDirectoryOf(std::string_view path) {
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
  Status rc = ::fsync(fd) == 0 ? Status()
                               : SystemFailure(FileOperation::kFlush, directory, directory, errno,
                                               IoContext::kWrite);
  ::close(fd);
  if (rc.ok()) TellFileEvent({.kind = FileEvent::Kind::kSyncDirectory, .path = directory});
  return rc;
}

Status MakeDirectory(std::string_view path) {
  std::string host;
  if (int rc = MapPath(path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kMakeDirectory, path, "", rc);
  }
  if (host.empty())
    return OwnFailure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound);
  if (::mkdir(host.c_str(), 0777) != 0) {
    if (errno == ENOENT) {
      return Failure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound, ENOENT);
    }
    return SystemFailure(FileOperation::kMakeDirectory, path, host, errno, IoContext::kWrite);
  }
  TellFileEvent({.kind = FileEvent::Kind::kMakeDirectory, .path = host});
  return Status();
}

namespace {

// Calls `take` with the directory's host path (ending in its separator) and each of its entries
// but "." and "..", and then sorts what `take` put in `names`.
template <class Take>
Status ListDirectory(std::string_view directory, std::vector<std::string>* names, Take take) {
  names->clear();
  std::string host;
  if (int rc = MapPath(directory, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kList, directory, "", rc);
  }
  if (host.empty()) host.push_back('.');
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    const int error_number = errno;
    return Failure(FileOperation::kList, directory, host,
                   error_number == ENOENT ? dos::kPathNotFound : OpenError(error_number, host),
                   error_number);
  }
  const std::string prefix = EndsWithSeparator(host) ? host : host + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(prefix, *entry);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return Status();
}

}  // namespace

Status ListFiles(std::string_view directory, std::vector<std::string>* names) {
  return ListDirectory(directory, names, [&](const std::string& prefix, const dirent& entry) {
    if (entry.d_name[0] == '.') return;
    // The directory entry tells the kind of most files; only a link, or an entry of a file
    // system that does not tell, is looked at on its own.
    bool regular = entry.d_type == DT_REG;
    if (entry.d_type == DT_UNKNOWN || entry.d_type == DT_LNK) {
      struct stat st;
      regular = ::stat((prefix + entry.d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names->emplace_back(entry.d_name);
  });
}

Status ListNames(std::string_view directory, std::vector<std::string>* names) {
  return ListDirectory(directory, names, [&](const std::string&, const dirent& entry) {
    names->emplace_back(entry.d_name);
  });
}

}  // namespace kvot
