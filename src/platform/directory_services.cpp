// The names in a directory: removing, renaming and linking them, forcing them to disk, making a
// directory, and listing one.
#include "platform/directory_services.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// Maps both names of a rename or a link; the failure names the one that could not be mapped.
Status MapBoth(FileSystem& files, FileOperation operation, std::string_view from,
               std::string_view to, std::string* host_from, std::string* host_to) {
  if (int rc = MapPath(files, from, host_from); rc != dos::kOk) {
    return OwnFailure(operation, from, "", rc);
  }
  if (int rc = MapPath(files, to, host_to); rc != dos::kOk)
    return OwnFailure(operation, to, "", rc);
  if (host_from->empty() || host_to->empty()) {
    return OwnFailure(operation, host_from->empty() ? from : to, "", dos::kFileNotFound);
  }
  return Status();
}

}  // namespace

Status DeleteFile(FileSystem& files, std::string_view path) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kDelete, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kDelete, path, host, dos::kFileNotFound);
  if (const int error_number = files.Remove(host); error_number != 0) {
    return OpenFailure(files, FileOperation::kDelete, path, host, error_number);
  }
  return Status();
}

Status RenameFile(FileSystem& files, std::string_view from, std::string_view to) {
  std::string host_from;
  std::string host_to;
  if (Status rc = MapBoth(files, FileOperation::kRename, from, to, &host_from, &host_to);
      !rc.ok()) {
    return rc;
  }
  if (const int error_number = files.Rename(host_from, host_to); error_number != 0) {
    if (error_number == EXDEV) {
      return Failure(FileOperation::kRename, from, host_from, dos::kNotSameDevice, EXDEV);
    }
    return OpenFailure(files, FileOperation::kRename, from, host_from, error_number);
  }
  return Status();
}

Status LinkFile(FileSystem& files, std::string_view from, std::string_view to) {
  std::string host_from;
  std::string host_to;
  if (Status rc = MapBoth(files, FileOperation::kLink, from, to, &host_from, &host_to); !rc.ok()) {
    return rc;
  }
  if (const int error_number = files.Link(host_from, host_to); error_number != 0) {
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
        return OpenFailure(files, FileOperation::kLink, from, host_from, error_number);
    }
  }
  return Status();
}

Status SyncDirectoryOf(FileSystem& files, std::string_view path) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kFlush, path, "", rc);
  }
  const std::string directory = DirectoryOfHost(host);
  if (const int error_number = files.SyncDirectory(directory); error_number != 0) {
    // The directory that could not be opened, or whose names could not be forced to disk.
    NameFacts facts;
    const bool opened = files.Facts(directory, true, &facts) == 0;
    if (!opened)
      return OpenFailure(files, FileOperation::kFlush, directory, directory, error_number);
    return SystemFailure(FileOperation::kFlush, directory, directory, error_number,
                         IoContext::kWrite);
  }
  return Status();
}

Status MakeDirectory(FileSystem& files, std::string_view path) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kMakeDirectory, path, "", rc);
  }
  if (host.empty())
    return OwnFailure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound);
  if (const int error_number = files.MakeDirectory(host, 0777); error_number != 0) {
    if (error_number == ENOENT) {
      return Failure(FileOperation::kMakeDirectory, path, host, dos::kPathNotFound, ENOENT);
    }
    return SystemFailure(FileOperation::kMakeDirectory, path, host, error_number,
                         IoContext::kWrite);
  }
  return Status();
}

namespace {

// Calls `take` with the directory's host path (ending in its separator) and each of its entries
// but "." and "..", and then sorts what `take` put in `names`.
template <class Take>
Status ListDirectory(FileSystem& files, std::string_view directory, std::vector<std::string>* names,
                     Take take) {
  names->clear();
  std::string host;
  if (int rc = MapPath(files, directory, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kList, directory, "", rc);
  }
  if (host.empty()) host.push_back('.');
  std::vector<DirectoryEntry> entries;
  if (const int error_number = files.List(host, &entries); error_number != 0) {
    return Failure(
        FileOperation::kList, directory, host,
        error_number == ENOENT ? dos::kPathNotFound : OpenError(files, error_number, host),
        error_number);
  }
  const std::string prefix = EndsWithSeparator(host) ? host : host + "/";
  for (const DirectoryEntry& entry : entries) take(prefix, entry);
  std::sort(names->begin(), names->end());
  return Status();
}

}  // namespace

Status ListFiles(FileSystem& files, std::string_view directory, std::vector<std::string>* names) {
  return ListDirectory(files, directory, names,
                       [&](const std::string& prefix, const DirectoryEntry& entry) {
                         if (entry.name.front() == '.') return;
                         // The listing tells the kind of most files; only a link, or an entry of a
                         // file system that does not tell, is looked at on its own.
                         bool regular = entry.kind_known && entry.kind == NameFacts::Kind::kRegular;
                         if (!entry.kind_known || entry.kind == NameFacts::Kind::kSymbolicLink) {
                           NameFacts facts;
                           regular = files.Facts(prefix + entry.name, true, &facts) == 0 &&
                                     facts.kind == NameFacts::Kind::kRegular;
                         }
                         if (regular) names->push_back(entry.name);
                       });
}

Status ListNames(FileSystem& files, std::string_view directory, std::vector<std::string>* names) {
  return ListDirectory(
      files, directory, names,
      [&](const std::string&, const DirectoryEntry& entry) { names->push_back(entry.name); });
}

}  // namespace kvot
