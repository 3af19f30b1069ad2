// What a name is: its kind, size, mode, identity and times, what it leads to, and whether this
// process may write there.
#include "platform/file_names.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

using Kind = NameFacts::Kind;

// The kind and mode of the file `path` names, following links; the failure of the look names it.
Status StatPath(FileSystem& files, std::string_view path, NameFacts* facts) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  // A path that maps to no host name is treated as a missing file. ENOENT is supplied here, though
  // the system was not asked, so that the Status has a reason to give.
  if (host.empty()) return Failure(FileOperation::kLook, path, host, dos::kFileNotFound, ENOENT);
  if (const int error_number = files.Facts(host, true, facts); error_number != 0) {
    return OpenFailure(files, FileOperation::kLook, path, host, error_number);
  }
  return Status();
}

}  // namespace

// A look that fails, even for an unmapped drive, gives false just as a missing file does. Links
// are followed, so a link to an ordinary file counts.
bool FileExists(FileSystem& files, std::string_view path) {
  NameFacts facts;
  return StatPath(files, path, &facts).ok() && facts.kind == Kind::kRegular;
}

NameKind KindOfName(FileSystem& files, std::string_view path) {
  std::string host;
  if (MapPath(files, path, &host) != dos::kOk || host.empty()) return NameKind::kMissing;
  NameFacts facts;
  // A failed look is folded into kMissing, so a caller cannot tell a name that is absent from one
  // that could not be examined.
  if (files.Facts(host, false, &facts) != 0) return NameKind::kMissing;
  if (facts.kind == Kind::kDirectory) return NameKind::kDirectory;
  if (facts.kind == Kind::kRegular && facts.links == 1) return NameKind::kOrdinaryFile;
  return NameKind::kOther;
}

bool IsSymbolicLink(FileSystem& files, std::string_view path) {
  std::string host;
  if (MapPath(files, path, &host) != dos::kOk || host.empty()) return false;
  NameFacts facts;
  return files.Facts(host, false, &facts) == 0 && facts.kind == Kind::kSymbolicLink;
}

bool DirectoryExists(FileSystem& files, std::string_view path) {
  NameFacts facts;
  return StatPath(files, path, &facts).ok() && facts.kind == Kind::kDirectory;
}

Status FileSize(FileSystem& files, std::string_view path, std::uint64_t* size) {
  *size = 0;
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  NameFacts facts;
  // An empty host name takes the same way as a missing file: OpenError finds no slash in it, takes
  // the parent as present and maps ENOENT as for an open.
  const int error_number = host.empty() ? ENOENT : files.Facts(host, true, &facts);
  if (error_number != 0) {
    return OpenFailure(files, FileOperation::kLook, path, host, error_number);
  }
  // Only an ordinary file has a size to report. A directory is refused with EISDIR as its reason,
  // a pipe or device with no errno, and `*size` stays 0 for both.
  if (facts.kind != Kind::kRegular) {
    return Failure(FileOperation::kLook, path, host, dos::kFileNotFound,
                   facts.kind == Kind::kDirectory ? EISDIR : 0);
  }
  *size = facts.size;
  return Status();
}

Status FileMode(FileSystem& files, std::string_view path, std::uint32_t* mode) {
  *mode = 0;
  NameFacts facts;
  if (Status looked = StatPath(files, path, &facts); !looked.ok()) return looked;
  *mode = facts.mode;
  return Status();
}

Status FileIdOfName(FileSystem& files, std::string_view path, std::uint64_t* id) {
  *id = 0;
  NameFacts facts;
  if (Status looked = StatPath(files, path, &facts); !looked.ok()) return looked;
  *id = facts.id();
  return Status();
}

Status ResolveLinks(FileSystem& files, std::string_view path, std::string* host_path) {
  host_path->clear();
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kLook, path, host, dos::kFileNotFound);
  if (const int error_number = files.ResolveLinks(host, host_path); error_number != 0) {
    // Cleared again so that a failure leaves the result empty, whatever the call had put there.
    host_path->clear();
    return OpenFailure(files, FileOperation::kLook, path, host, error_number);
  }
  return Status();
}

Status ModifiedAt(FileSystem& files, std::string_view path, std::int64_t* nanoseconds) {
  *nanoseconds = 0;
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kLook, path, host, dos::kFileNotFound);
  NameFacts facts;
  // With links not followed, a dangling link still has a time to give: its own.
  if (const int error_number = files.Facts(host, false, &facts); error_number != 0) {
    return OpenFailure(files, FileOperation::kLook, path, host, error_number);
  }
  *nanoseconds = facts.modified_nanoseconds;
  return Status();
}

Status MarkModifiedNow(FileSystem& files, std::string_view path) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kWrite, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kWrite, path, host, dos::kFileNotFound);
  if (const int error_number = files.TouchModified(host); error_number != 0) {
    return OpenFailure(files, FileOperation::kWrite, path, host, error_number);
  }
  return Status();
}

// Works in two passes: first the links at the name are read one by one to find a way into /proc,
// then a single look that follows links fills in the rest. A missing file is an Ok result with
// `exists` false, and `proc_target` may be set even then.
Status LookAtFile(FileSystem& files, std::string_view path, FileFacts* facts) {
  *facts = FileFacts{};
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kLook, path, "", rc);
  }
  if (host.empty()) return Status();
  // The links at the name itself, one after the other, to see whether one leads into /proc;
  // links among the directories above it are the sysop's, and are not looked at.
  const auto in_proc = [](const std::string& name) {
    // The slash in the prefix keeps a name such as "/process" from matching.
    return name == "/proc" || name.starts_with("/proc/");
  };
  // The name is tidied as text before the test, so "/x/../proc/self/fd/1" is seen as
  // "/proc/self/fd/1".
  std::string name = std::filesystem::path(host).lexically_normal().string();
  if (in_proc(name)) facts->proc_target = name;
  // The bound ends a circle of links, which would otherwise be followed forever. The walk also
  // stops once /proc is reached: where /dev/stdout links to /proc/self/fd/1, one hop sets
  // `proc_target` and that link is not read further.
  for (int hop = 0; hop < 40 && facts->proc_target.empty(); ++hop) {
    NameFacts link;
    // A failed look just ends the walk; the look at `host` below decides whether it is reported.
    if (files.Facts(name, false, &link) != 0 || link.kind != Kind::kSymbolicLink) break;
    std::string target;
    if (files.ReadLink(name, &target) != 0 || target.empty()) break;
    // A relative target counts from the directory of the link: "../proc/1" read at "/dev/x"
    // becomes "/dev/../proc/1", then "/proc/1".
    if (target.front() != '/') {
      const std::size_t slash = name.rfind('/');
      target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
    }
    name = std::filesystem::path(target).lexically_normal().string();
    if (in_proc(name)) facts->proc_target = name;
  }
  NameFacts named;
  if (const int error_number = files.Facts(host, true, &named); error_number != 0) {
    // Nothing to reach is an answer here, not a failure; a dangling link ends here too.
    if (error_number == ENOENT || error_number == ENOTDIR) return Status();
    return OpenFailure(files, FileOperation::kLook, path, host, error_number);
  }
  facts->exists = true;
  using Seen = FileFacts::Kind;
  switch (named.kind) {
    case Kind::kRegular:
      facts->kind = Seen::kRegular;
      break;
    case Kind::kDirectory:
      facts->kind = Seen::kDirectory;
      break;
    case Kind::kFifo:
      facts->kind = Seen::kFifo;
      break;
    case Kind::kDevice:
      facts->kind = Seen::kDevice;
      break;
    case Kind::kSocket:
      facts->kind = Seen::kSocket;
      break;
    case Kind::kSymbolicLink:
    case Kind::kOther:
      facts->kind = Seen::kOther;
      break;
  }
  facts->device = named.device;
  facts->inode = named.inode;
  facts->mode = named.mode;
  return Status();
}

// Asks about the file itself when it exists and about its directory when it does not. The
// operation in the Status tells the caller which step would fail, the open or the create.
Status MayWrite(FileSystem& files, std::string_view path, bool recreates) {
  std::string host;
  if (int rc = MapPath(files, path, &host); rc != dos::kOk) {
    return OwnFailure(FileOperation::kOpen, path, "", rc);
  }
  if (host.empty()) return OwnFailure(FileOperation::kCreate, path, host, dos::kFileNotFound);
  NameFacts facts;
  const int looked = files.Facts(host, true, &facts);
  if (looked == 0) {
    const int error_number = files.MayWrite(host);
    if (error_number == 0) return Status();
    // A file made in a directory takes writing to it and searching it.
    const bool creates = facts.kind == Kind::kDirectory || recreates;
    // The refusal is the same either way and only the operation named differs: an existing log is
    // reported as a failed create with `recreates`, as a failed open without it.
    return OpenFailure(files, creates ? FileOperation::kCreate : FileOperation::kOpen, path, host,
                       error_number);
  }
  // Only ENOENT leaves room for a create; another error means the name could not be looked at, and
  // is reported as a failed open.
  if (looked != ENOENT) {
    return OpenFailure(files, FileOperation::kOpen, path, host, looked);
  }
  const std::string directory = DirectoryOfHost(host);
  NameFacts holder;
  // Whatever keeps the directory from being seen as one is reported as a missing path, with ENOENT
  // supplied as the reason.
  if (files.Facts(directory, true, &holder) != 0 || holder.kind != Kind::kDirectory) {
    return Failure(FileOperation::kCreate, path, host, dos::kPathNotFound, ENOENT);
  }
  // Creating a file means writing to its directory, so the directory is what is asked about: "/a"
  // for "/a/b", "." for a bare name.
  if (const int error_number = files.MayWrite(directory); error_number != 0) {
    return OpenFailure(files, FileOperation::kCreate, path, host, error_number);
  }
  return Status();
}

}  // namespace kvot
