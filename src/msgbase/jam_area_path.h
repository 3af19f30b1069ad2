// What a JAM Area Path must name: an area, that is a base name in a directory, to which the
// extensions of the area's files are appended ("C:\MSG\SYSOP" gives C:\MSG\SYSOP.jhr and its
// companions).  A path that names a directory would give hidden files ".jhr", ".jdt", ... in it,
// which no BBS or tosser ever shows.  The editor's check and a posting say the same of it.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kvot::msg {

inline constexpr std::string_view kPathNamesADirectory =
    "names a directory, not the area's base name";

// Why `path` names no JAM area: kPathNamesADirectory when it ends with a separator (\ or /) or
// names a directory that exists in `files` (a DOS path is mapped, a link at it is followed); ""
// otherwise, an empty path included.
std::string JamAreaPathProblem(FileSystem& files, std::string_view path);

}  // namespace kvot::msg
