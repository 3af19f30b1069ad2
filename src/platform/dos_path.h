// Paths as the door, the BBS and the configuration write them, mapped onto the host.
//
// A path is used as stored: file names are appended to it directly.  `\` separates names as well
// as `/`.  A DOS drive path (`C:\RA\`) is mapped through the environment variable KVOT_DRIVES,
// for example `KVOT_DRIVES='C=/srv/bbs/c;D=/mnt/dos'`; a path on an unmapped drive fails with
// DOS error 15.  A DOS path that starts with `\` and names no drive is on the default drive:
// the one a `*=` entry names (`KVOT_DRIVES='C=/srv/bbs/c;*=C'`), else the first drive listed.
// Native paths (`/srv/bbs/ra/`) need no mapping.
//
// DOS names are often upper case on disk, or were copied in lower case: each name along the path
// is matched without regard to case when the exact name does not exist.  Names that do not exist
// in any case are kept as given, so new files and directories are created with the given name.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kvot {

// Maps `path` to a host path.  Returns 0, or 15 when the path names a drive that KVOT_DRIVES
// does not map.  An empty path maps to the empty string (the caller decides what that means).
int MapPath(FileSystem& files, std::string_view path, std::string* host_path);

// "C:\RA\USERS.BBS (mapped to /srv/bbs/c/RA/USERS.BBS)", or the path alone when it maps to
// itself; for messages that name a file.
std::string DescribePath(FileSystem& files, std::string_view path);

// Why `path` cannot be mapped, naming the drive and what KVOT_DRIVES holds:
//   drive Q: is not mapped by KVOT_DRIVES (C=/srv/bbs/c)
//   drive Q: is not mapped: KVOT_DRIVES is not set
//   KVOT_DRIVES names no default drive for a path without a drive letter (C=/srv/bbs/c)
// Empty for a path that maps.
std::string UnmappedDriveReason(std::string_view path);

// True for a path that starts with a drive letter and a colon.
bool HasDriveLetter(std::string_view path);

// The separator a path already uses: `\` for DOS forms (a drive letter or a backslash in it),
// `/` otherwise.
char PathSeparatorOf(std::string_view path);

// True when `path` ends with `\` or `/`.
bool EndsWithSeparator(std::string_view path);

// Case-insensitive comparison of two names, ASCII letters only (as DOS matches names).
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kvot
