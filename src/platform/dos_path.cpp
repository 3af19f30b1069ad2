#include "platform/dos_path.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/dos_error.h"

namespace kvot {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool Exists(FileSystem& files, const std::string& host_path) {
  NameFacts facts;
  return files.Facts(host_path, false, &facts) == 0;
}

// The entries of KVOT_DRIVES ("C=/srv/bbs/c;D=/mnt/dos;*=C"), each a name before "=" and a
// value after it; entries of another form are skipped.
template <class Visit>
void ForEachDriveEntry(Visit visit) {
  const char* env = std::getenv("KVOT_DRIVES");
  if (env == nullptr) return;
  std::string_view mapping(env);
  while (!mapping.empty()) {
    const std::size_t end = mapping.find(';');
    const std::string_view entry = mapping.substr(0, end);
    mapping = end == std::string_view::npos ? std::string_view() : mapping.substr(end + 1);
    if (entry.size() < 2 || entry[1] != '=') continue;
    if (!visit(entry[0], entry.substr(2))) return;
  }
}

// Finds the host directory that KVOT_DRIVES gives for `drive`; false when it is not mapped.
bool DriveRoot(char drive, std::string* root) {
  bool found = false;
  ForEachDriveEntry([&](char name, std::string_view value) {
    if (name == '*' || UpperAscii(name) != UpperAscii(drive)) return true;
    *root = std::string(value);
    found = !root->empty();
    return false;
  });
  return found;
}

// The drive of a DOS path that names none (`\KVOT\`): the one a "*=" entry names, else the
// first drive listed; 0 when there is none.
char DefaultDrive() {
  char named = 0;
  char first = 0;
  ForEachDriveEntry([&](char name, std::string_view value) {
    if (name == '*') {
      if (named == 0 && !value.empty()) named = value.front();
    } else if (first == 0 && std::isalpha(static_cast<unsigned char>(name))) {
      first = name;
    }
    return true;
  });
  return named != 0 ? named : first;
}

// Looks in `directory` for an entry named `name` in any letter case.
bool FindIgnoringCase(FileSystem& files, const std::string& directory, const std::string& name,
                      std::string* found) {
  std::vector<DirectoryEntry> entries;
  if (files.List(directory, &entries) != 0) return false;
  for (const DirectoryEntry& entry : entries) {
    if (NamesEqualIgnoringCase(entry.name, name)) {
      *found = entry.name;
      return true;
    }
  }
  return false;
}

// `base` followed by `names`, separated by slashes.
std::string JoinNames(const std::string& base, const std::vector<std::string>& names) {
  std::string joined = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += '/';
    joined += names[i];
  }
  return joined;
}

}  // namespace

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

char PathSeparatorOf(std::string_view path) {
  return (HasDriveLetter(path) || path.find('\\') != std::string_view::npos) ? '\\' : '/';
}

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

namespace {

// The host directory that the names of `path` are relative to (empty: the current directory),
// from its drive or its first separator, and `*rest` the names after it; 15 for a drive that
// KVOT_DRIVES does not map.
int BaseOf(std::string_view path, std::string* base, std::string_view* rest) {
  base->clear();
  *rest = path;
  if (HasDriveLetter(path)) {
    if (!DriveRoot(path[0], base)) return dos::kBadDrive;
    *rest = path.substr(2);
    if (!EndsWithSeparator(*base)) *base += '/';
  } else if (!path.empty() && path.front() == '\\') {
    // Under DOS the root of the current drive.
    if (!DriveRoot(DefaultDrive(), base)) return dos::kBadDrive;
    if (!EndsWithSeparator(*base)) *base += '/';
  } else if (!path.empty() && path.front() == '/') {
    *base = "/";
  }
  return dos::kOk;
}

}  // namespace

int MapPath(FileSystem& files, std::string_view path, std::string* host_path) {
  host_path->clear();
  if (path.empty()) return dos::kOk;

  std::string base;  // host directory the names below are relative to; empty = current dir
  std::string_view rest;
  if (int rc = BaseOf(path, &base, &rest); rc != dos::kOk) return rc;

  // Split into names; a trailing separator is kept on the result.
  std::vector<std::string> names;
  std::string current;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) names.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(std::move(current));

  std::string result = base;
  // Names are looked for one by one only when the path does not exist as given (most paths
  // name what exists in exactly that case), and only until one is not found in any case: the
  // rest cannot exist either.
  bool resolving = !Exists(files, JoinNames(base, names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string chosen = name;
    if (resolving && name != "." && name != ".." && !Exists(files, result + name)) {
      std::string found;
      if (FindIgnoringCase(files, result, name, &found)) {
        chosen = found;
      } else {
        resolving = false;
      }
    }
    result += chosen;
    if (i + 1 < names.size()) result += '/';
  }
  if (EndsWithSeparator(rest) && !names.empty()) result += '/';
  *host_path = result.empty() ? std::string(".") : result;
  return dos::kOk;
}

std::string UnmappedDriveReason(std::string_view path) {
  std::string base;
  std::string_view rest;
  if (BaseOf(path, &base, &rest) == dos::kOk) return "";
  const char* env = std::getenv("KVOT_DRIVES");
  const std::string setting = env == nullptr || *env == '\0' ? "" : " (" + std::string(env) + ")";
  if (!HasDriveLetter(path)) {
    return "KVOT_DRIVES names no default drive for a path without a drive letter" +
           (setting.empty() ? std::string(": it is not set") : setting);
  }
  const std::string drive = "drive " + std::string(1, UpperAscii(path[0])) + ":";
  if (setting.empty()) return drive + " is not mapped: KVOT_DRIVES is not set";
  return drive + " is not mapped by KVOT_DRIVES" + setting;
}

std::string DescribePath(FileSystem& files, std::string_view path) {
  std::string host;
  if (MapPath(files, path, &host) != dos::kOk) {
    const bool on_default_drive = !path.empty() && path.front() == '\\';
    return std::string(path) + (on_default_drive ? " (no default drive in KVOT_DRIVES)"
                                                 : " (drive not mapped in KVOT_DRIVES)");
  }
  if (host == path) return std::string(path);
  return std::string(path) + " (mapped to " + host + ")";
}

}  // namespace kvot
