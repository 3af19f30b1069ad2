// The tree of the memory file system and the process that acts on it: who it is, its umask and
// working directory, the clock and the space; how a path is looked up, and the facts of a name.
// The names are changed in memory_names.cpp, the files opened and read in
// memory_descriptions.cpp, flushed and cut in memory_durability.cpp, and set up by tests through
// memory_tree_tools.cpp.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_file_system_internal.h"

namespace kvot {
namespace {

using Kind = NameFacts::Kind;
using memory_files::Joined;
using memory_files::kSearch;
using memory_files::kWrite;

// Links followed in one lookup before it fails with ELOOP, as on Linux.
constexpr int kMostLinksFollowed = 40;

// The names of `path` in the order a lookup takes them from the back.
std::vector<std::string> NamesToTake(const std::string& path) {
  std::vector<std::string> names = memory_files::NamesOf(path);
  std::reverse(names.begin(), names.end());
  return names;
}

// Puts the names of a link's `target` next on the way; true when the target is absolute, so that
// the way starts again at the root.
bool TakeTarget(const std::string& target, std::vector<std::string>* todo) {
  const std::vector<std::string> names = memory_files::NamesOf(target);
  todo->insert(todo->end(), names.rbegin(), names.rend());
  // The target must not be empty, as front() needs a character; Resolve fails with ENOENT before
  // it would pass an empty one.
  return target.front() == '/';
}

}  // namespace

namespace memory_files {

std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  // Runs of slashes and a slash at either end give no names: "/a//b/" gives {"a", "b"}, and "" and
  // "/" give none. The names "." and ".." are kept for Resolve to deal with.
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) names.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += "/" + name;
  return path.empty() ? "/" : path;
}

}  // namespace memory_files

NameFacts MemoryFileSystem::Node::Facts() const {
  std::uint64_t link_count = links;
  std::uint64_t size = 0;
  switch (kind) {
    case Kind::kDirectory:
      // The links field is not kept for directories; the number comes from the entries, two plus
      // one for each subdirectory, so three subdirectories beside some files give 5.
      link_count = 2;
      for (const auto& [name, child] : entries) link_count += child->is_directory() ? 1 : 0;
      size = 4096;
      break;
    case Kind::kRegular:
      size = data.size();
      break;
    case Kind::kSymbolicLink:
      size = target.size();
      break;
    default:
      break;
  }
  return NameFacts{.kind = kind,
                   .mode = mode,
                   .user = user,
                   .group = group,
                   .links = link_count,
                   .size = size,
                   .device = kDevice,
                   .inode = inode,
                   .modified_nanoseconds = modified};
}

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->kind = Kind::kDirectory;
  root_->mode = 0755;
  root_->user = user_;
  root_->group = group_;
  root_->inode = next_inode_++;
  root_->modified = Stamp();
}

MemoryFileSystem::~MemoryFileSystem() = default;

MemoryFileSystem::Who MemoryFileSystem::Process() const { return {user_, group_, root_user_}; }
MemoryFileSystem::Who MemoryFileSystem::Privileged() const { return {user_, group_, true}; }

// Hands out the present value and then moves the clock on, so two changes in a row get different
// times. Takes no lock; the operations call it with mutex_ held.
std::int64_t MemoryFileSystem::Stamp() { return clock_++; }

// The caller holds mutex_. A missing last name is a success, with lookup->node null and the parent
// set, so that the operations that make names can use it; callers that need an existing file must
// test the node themselves.
int MemoryFileSystem::Resolve(const Who& who, const std::string& path, bool follow_last,
                              Lookup* lookup) const {
  *lookup = Lookup{};
  if (path.empty()) return ENOENT;
  const std::string full = path.front() == '/' ? path : working_directory_ + "/" + path;
  lookup->trailing_slash = full.back() == '/';
  // A trailing slash asks for a directory, through a link at the end too.
  if (lookup->trailing_slash) follow_last = true;
  std::vector<std::string> todo = NamesToTake(full);
  // chain holds the directories from the root to the present one and names what they are called,
  // so chain has exactly one element more; steps down, up and back to the root must change both.
  std::vector<std::shared_ptr<Node>> chain{root_};
  std::vector<std::string> names;
  int links_followed = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    // Taken before a link adds its target: after a followed link at the end, the last name of its
    // target becomes the last of the walk.
    const bool last = todo.empty();
    const std::shared_ptr<Node> directory = chain.back();
    if (!directory->is_directory()) return ENOTDIR;
    if (!who.May(*directory, kSearch)) return EACCES;
    if (name == ".") continue;
    if (name == "..") {
      // At the root ".." stays there. Elsewhere it goes back along the directories really entered:
      // with /l a link to /a/b, "/l/.." is /a and not the root.
      if (chain.size() > 1) {
        chain.pop_back();
        names.pop_back();
      }
      lookup->dot_dot = last;
      continue;
    }
    lookup->dot_dot = false;
    const auto found = directory->entries.find(name);
    if (found == directory->entries.end()) {
      if (!last) return ENOENT;
      lookup->Reach(directory, name, nullptr, names);
      return 0;
    }
    const std::shared_ptr<Node>& child = found->second;
    if (child->kind == Kind::kSymbolicLink && (!last || follow_last)) {
      // Counted over the whole lookup, which is what ends a link that leads to itself: the
      // fortieth link is still followed, the next one fails.
      if (++links_followed > kMostLinksFollowed) return ELOOP;
      if (child->target.empty()) return ENOENT;
      if (TakeTarget(child->target, &todo)) {
        chain.resize(1);
        names.clear();
      }
      continue;
    }
    if (last) {
      // Only a name that exists is refused here; for a missing one the caller sees trailing_slash
      // and decides, as a directory may be made at "a/".
      if (lookup->trailing_slash && !child->is_directory()) return ENOTDIR;
      lookup->Reach(directory, name, child, names);
      return 0;
    }
    chain.push_back(child);
    names.push_back(name);
  }
  // The path ended in ".", ".." or the root itself.
  if (!chain.back()->is_directory()) return ENOTDIR;
  lookup->node = chain.back();
  lookup->names = names;
  return 0;
}

int MemoryFileSystem::Facts(const std::string& path, bool follow_links, NameFacts* facts) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Process(), path, follow_links, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  *facts = at.node->Facts();
  return 0;
}

int MemoryFileSystem::ReadLink(const std::string& path, std::string* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  target->clear();
  Lookup at;
  if (int rc = Resolve(Process(), path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (at.node->kind != Kind::kSymbolicLink) return EINVAL;
  *target = at.node->target;
  return 0;
}

int MemoryFileSystem::ResolveLinks(const std::string& path, std::string* resolved) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Process(), path, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  *resolved = Joined(at.names);
  return 0;
}

int MemoryFileSystem::MayWrite(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Process(), path, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  // Changing the names in a directory takes both write and search: with mode 0200 the owner has 2
  // of the wanted 3, which gives EACCES.
  const int wanted = at.node->is_directory() ? kWrite | kSearch : kWrite;
  return Process().May(*at.node, wanted) ? 0 : EACCES;
}

std::uint32_t MemoryFileSystem::CreationMask() {
  std::lock_guard<std::mutex> lock(mutex_);
  return creation_mask_;
}

void MemoryFileSystem::SetUser(std::uint32_t user, std::uint32_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = user;
  group_ = group;
}

void MemoryFileSystem::SetRoot(bool root) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_user_ = root;
}

void MemoryFileSystem::SetCreationMask(std::uint32_t mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  creation_mask_ = mask & 0777;
}

int MemoryFileSystem::SetWorkingDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Process(), directory, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!at.node->is_directory()) return ENOTDIR;
  // Resolve asks for search on the directories it looks names up in, not on the one that the last
  // name leads to.
  if (!Process().May(*at.node, kSearch)) return EACCES;
  // Kept as a path and not as a node: each relative lookup walks it again from the root, through
  // the tree and permissions of that moment.
  working_directory_ = Joined(at.names);
  return 0;
}

void MemoryFileSystem::SetNextStamp(std::int64_t nanoseconds_since_epoch) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = nanoseconds_since_epoch;
}

void MemoryFileSystem::SetSpaceLimit(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  space_limit_ = bytes;
}

std::uint64_t MemoryFileSystem::UsedSpace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return UsedSpaceLocked();
}

std::uint64_t MemoryFileSystem::UsedSpaceLocked() const {
  std::set<const Node*> counted;
  std::uint64_t used = 0;
  auto count = [&](auto& self, const Node* node) -> void {
    // A file with several names or descriptions counts once: 100 bytes under two names take 100.
    if (!counted.insert(node).second) return;
    used += node->data.size();
    for (const auto& [name, child] : node->entries) self(self, child.get());
  };
  count(count, root_.get());
  // Adds the files that are open but have lost their last name; those already met below the root
  // are skipped.
  for (const auto& [node, descriptions] : open_counts_) count(count, node);
  return used;
}

}  // namespace kvot
