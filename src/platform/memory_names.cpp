// The operations of the memory file system on names: making, removing, renaming and linking
// them, listing and flushing a directory, and stamping a name as modified.  Each changes the
// names of a directory as they are; its flushed names change only on a flush.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_file_system.h"
#include "platform/memory_file_system_internal.h"

namespace kvot {
namespace {

using Kind = NameFacts::Kind;
using memory_files::kRead;
using memory_files::kSearch;
using memory_files::kWrite;

}  // namespace

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup source;
  if (int rc = Resolve(who, from, false, &source); rc != 0) return rc;
  if (source.node == nullptr) return ENOENT;
  // A path that is the root or ends in "." or ".." has no name to move and a null parent, so this
  // check and the one on the target must come before the parents are used.
  if (source.name.empty()) return EBUSY;
  Lookup target;
  if (int rc = Resolve(who, to, false, &target); rc != 0) return rc;
  if (target.name.empty()) return EBUSY;
  if (target.trailing_slash && !source.node->is_directory()) return ENOTDIR;
  if (!who.May(*source.parent, kWrite | kSearch) || !who.May(*target.parent, kWrite | kSearch)) {
    return EACCES;
  }
  // Two names of one file both stay. This also covers renaming a name to itself, where the erase
  // below would take away the name just set.
  if (target.node == source.node) return 0;
  if (source.node->is_directory()) {
    // Compares resolved names, so links and ".." on the way do not hide the case: for /a to /a/b,
    // {"a"} starts {"a", "b"}. Such a move would cut the directory off from the root and leave it
    // inside itself.
    const bool inside = target.names.size() > source.names.size() &&
                        std::equal(source.names.begin(), source.names.end(), target.names.begin());
    if (inside) return EINVAL;
    if (target.node != nullptr) {
      if (!target.node->is_directory()) return ENOTDIR;
      if (!target.node->entries.empty()) return ENOTEMPTY;
    }
    // A directory that changes its parent changes its own "..".
    if (source.parent != target.parent && !who.May(*source.node, kWrite)) return EACCES;
  } else if (target.node != nullptr && target.node->is_directory()) {
    return EISDIR;
  }
  // The replaced file loses a name; directories keep no such count. Nothing has changed up to
  // here, so each failure above leaves the tree as it was.
  if (target.node != nullptr && !target.node->is_directory()) --target.node->links;
  target.parent->entries[target.name] = source.node;
  source.parent->entries.erase(source.name);
  source.parent->modified = Stamp();
  target.parent->modified = Stamp();
  return 0;
}

int MemoryFileSystem::Link(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup source;
  if (int rc = Resolve(who, from, false, &source); rc != 0) return rc;
  if (source.node == nullptr) return ENOENT;
  if (source.node->is_directory()) return EPERM;
  Lookup target;
  if (int rc = Resolve(who, to, false, &target); rc != 0) return rc;
  if (target.node != nullptr || target.name.empty()) return EEXIST;
  if (target.trailing_slash) return ENOENT;
  if (!who.May(*target.parent, kWrite | kSearch)) return EACCES;
  // Both names share one node, so data, mode and owner are the same under either, and the count
  // tells how many names there are.
  ++source.node->links;
  target.parent->entries[target.name] = source.node;
  target.parent->modified = Stamp();
  return 0;
}

// Puts a node into the tree once the caller has set its kind, mode and target, and fills in the
// rest. The caller holds mutex_.
int MemoryFileSystem::MakeNode(const Who& who, const std::string& path,
                               std::shared_ptr<Node> node) {
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  // Without a trailing slash a symbolic link at the end is not followed, so even one that leads
  // nowhere counts as existing.
  if (at.node != nullptr || at.name.empty()) return EEXIST;
  if (at.trailing_slash && !node->is_directory()) return ENOENT;
  if (!who.May(*at.parent, kWrite | kSearch)) return EACCES;
  node->user = who.user;
  node->group = who.group;
  node->inode = next_inode_++;
  node->links = node->is_directory() ? 0 : 1;
  node->modified = Stamp();
  at.parent->entries[at.name] = std::move(node);
  at.parent->modified = Stamp();
  return 0;
}

int MemoryFileSystem::MakeSymbolicLink(const std::string& target, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target.empty()) return ENOENT;
  auto node = std::make_shared<Node>();
  node->kind = Kind::kSymbolicLink;
  node->mode = 0777;
  // The target is stored without a lookup: it may lead nowhere, and a relative one is taken from
  // the link's directory whenever it is followed.
  node->target = target;
  return MakeNode(Process(), path, std::move(node));
}

int MemoryFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (at.name.empty() || at.node->is_directory()) return EISDIR;
  if (!who.May(*at.parent, kWrite | kSearch)) return EACCES;
  // At 0 links the node still lives while a description or a directory's flushed names hold it,
  // and PowerCut can bring such a flushed name back.
  --at.node->links;
  at.parent->entries.erase(at.name);
  at.parent->modified = Stamp();
  return 0;
}

int MemoryFileSystem::MakeDirectory(const std::string& path, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  return MakeDirectoryAs(Process(), path, mode);
}

int MemoryFileSystem::MakeDirectoryAs(const Who& who, const std::string& path, std::uint32_t mode) {
  auto node = std::make_shared<Node>();
  node->kind = Kind::kDirectory;
  // The sticky bit is kept and the set-user and set-group bits are dropped: under the mask 022,
  // 01777 gives 01755 and 02777 gives 0755.
  node->mode = mode & ~creation_mask_ & 01777;
  return MakeNode(who, path, std::move(node));
}

int MemoryFileSystem::RemoveDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  // The order picks the error: "a/.." gives ENOTEMPTY, "/" EBUSY and "a/." EINVAL. Past these
  // checks the parent is set, as the erase needs.
  if (at.dot_dot) return ENOTEMPTY;
  if (at.node == root_) return EBUSY;
  if (at.name.empty()) return EINVAL;
  if (!at.node->is_directory()) return ENOTDIR;
  if (!at.node->entries.empty()) return ENOTEMPTY;
  if (!who.May(*at.parent, kWrite | kSearch)) return EACCES;
  at.parent->entries.erase(at.name);
  at.parent->modified = Stamp();
  return 0;
}

int MemoryFileSystem::List(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries->clear();
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, directory.empty() ? "." : directory, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!at.node->is_directory()) return ENOTDIR;
  if (!who.May(*at.node, kRead)) return EACCES;
  for (const auto& [name, child] : at.node->entries) {
    // The kind is that of the entry itself, so a symbolic link is listed as a link.
    entries->push_back({.name = name, .kind = child->kind, .kind_known = true});
  }
  return 0;
}

int MemoryFileSystem::SyncDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, directory.empty() ? "." : directory, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!at.node->is_directory()) return ENOTDIR;
  if (!who.May(*at.node, kRead)) return EACCES;
  // Copies names and pointers only: the data of a file and the names in a subdirectory need
  // flushes of their own.
  at.node->durable_entries = at.node->entries;
  return 0;
}

int MemoryFileSystem::TouchModified(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  // The owner may stamp a file whose mode denies writing; another user needs write permission on
  // it.
  if (!who.Owns(*at.node) && !who.May(*at.node, kWrite)) return EACCES;
  at.node->modified = Stamp();
  return 0;
}

}  // namespace kvot
