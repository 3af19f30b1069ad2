// The names in a directory: removing, renaming and linking them, forcing them to disk, making a
// directory, and listing one.  Paths are DOS paths, mapped.  Each returns a Status that names
// the file and the reason of a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot {

// Removes the name; a symbolic link is removed itself, never what it points to.
Status DeleteFile(FileSystem& files, std::string_view path);
// Gives the file `from` the name `to`, in one step, replacing a file of that name.
Status RenameFile(FileSystem& files, std::string_view from, std::string_view to);
// Gives the file `from` the further name `to` (a hard link), in one step; never replaces
// anything: 80 when `to` exists.  1 (invalid function) on a file system that cannot give a file
// a second name (FAT, some network mounts).
Status LinkFile(FileSystem& files, std::string_view from, std::string_view to);
// Forces the directory that holds `path` to disk, so that a file created or deleted there
// stays created or deleted after a crash.
Status SyncDirectoryOf(FileSystem& files, std::string_view path);
Status MakeDirectory(FileSystem& files, std::string_view path);  // one level
// Names of the ordinary files in a directory (not hidden: names starting with "." are left out).
Status ListFiles(FileSystem& files, std::string_view directory, std::vector<std::string>* names);
// Every name in a directory, hidden ones and those of any kind of file included, but "." and
// "..".
Status ListNames(FileSystem& files, std::string_view directory, std::vector<std::string>* names);

}  // namespace kvot
