// What a name is, looked at without changing anything: its kind, size, mode, identity and times,
// the file it leads to, and whether this process may write there.  Paths are DOS paths, mapped.
// What can fail returns a Status that names the file and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot {

bool FileExists(FileSystem& files, std::string_view path);  // an ordinary file of that name exists
// What a name is, looked at without following a symbolic link: nothing, an ordinary file with
// no other name, a directory, or anything else (a symbolic link, a pipe, a device, an ordinary
// file that has a second name).
enum class NameKind { kMissing, kOrdinaryFile, kDirectory, kOther };
NameKind KindOfName(FileSystem& files, std::string_view path);
// Whether the name itself is a symbolic link, dangling or not (a link at a directory on the way
// does not count).
bool IsSymbolicLink(FileSystem& files, std::string_view path);
bool DirectoryExists(FileSystem& files, std::string_view path);  // a directory of that name exists
Status FileSize(FileSystem& files, std::string_view path, std::uint64_t* size);
// The permission bits of the file at `path` (a link is followed).
Status FileMode(FileSystem& files, std::string_view path, std::uint32_t* mode);
// The identity (FileOwner::id) of the file `path` names now, a symbolic link followed.
Status FileIdOfName(FileSystem& files, std::string_view path, std::uint64_t* id);
// The host path of the file `path` names, with every symbolic link on the way followed: the
// name to give a file that is to take that file's place.  The file must exist.
Status ResolveLinks(FileSystem& files, std::string_view path, std::string* host_path);
// When the file at `path` was last written, in nanoseconds since 1970, looked at without
// following a symbolic link.
Status ModifiedAt(FileSystem& files, std::string_view path, std::int64_t* nanoseconds);
// Makes the file at `path` last written now, without following a symbolic link.
Status MarkModifiedNow(FileSystem& files, std::string_view path);
// What a name leads to, for a program about to put a file there: the file that reading it
// reaches (a symbolic link followed), and whether the name is in /proc or a link into it, such
// as /dev/stdout, which leads to whatever the program's descriptor is.  A missing name, or one in
// a missing directory, gives `exists` false; a DOS error only for a name that cannot be looked
// at (an unmapped drive, a directory that may not be searched).
struct FileFacts {
  bool exists = false;
  enum class Kind { kRegular, kDirectory, kFifo, kDevice, kSocket, kOther };
  Kind kind = Kind::kRegular;
  std::uint64_t device = 0;  // the file's identity: device and inode
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;   // permission bits
  std::string proc_target;  // the name, or a link's target, in /proc, when there is one
};
Status LookAtFile(FileSystem& files, std::string_view path, FileFacts* facts);

// Whether this process may write the file at `path` (opened for writing), or create it when it
// does not exist; for a directory, whether it may create files in it.  Nothing is opened or
// written.  Ok, or the failure the write or the create would meet, as the failure of that
// open or create.  `recreates`: the program creates the file even when it exists (as a log is
// created where it cannot be opened for appending), so that is the step that fails.
Status MayWrite(FileSystem& files, std::string_view path, bool recreates = false);

}  // namespace kvot
