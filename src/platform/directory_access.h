// Whether a directory is there for a program to create its files in, asked without creating
// anything.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace kvot {

// 0 when `path` (a DOS path, mapped) names an existing directory in which this process may
// create and remove files; otherwise the DOS error that says why not: 15 a drive that
// KVOT_DRIVES does not map, 3 no directory of that name (none at all, or a file), 5 no
// permission to create files there, 150 a read-only file system.
int WritableDirectory(FileSystem& files, std::string_view path);

}  // namespace kvot
