// The file tree in memory.  Each file is a Node shared by its names (and by the descriptions
// open on it); a directory holds its names twice, as they are and as they last were flushed, and
// a file its data, as it is and as it last was flushed.  A power cut puts the flushed ones back.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kvot {
namespace {

using Kind = NameFacts::Kind;

// Links followed in one lookup before it fails with ELOOP, as on Linux.
constexpr int kMostLinksFollowed = 40;
// The largest file in memory; a write or cut past it fails with EFBIG.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 32;
constexpr std::uint64_t kThroughTheEnd = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kUnchanged = std::numeric_limits<std::uint32_t>::max();

constexpr int kRead = 4;
constexpr int kWrite = 2;
constexpr int kSearch = 1;

// The names of `path`, in order.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::size_t begin = 0;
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

// The bytes [start, end) a lock of `length` bytes at `offset` covers; 0 is through the end.
std::pair<std::uint64_t, std::uint64_t> Span(std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || length > kThroughTheEnd - offset) return {offset, kThroughTheEnd};
  return {offset, offset + length};
}

}  // namespace

struct MemoryFileSystem::Node {
  Kind kind = Kind::kRegular;
  std::uint32_t mode = 0;
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // the names of a file other than a directory
  std::int64_t modified = 0;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> durable_data;
  std::map<std::string, std::shared_ptr<Node>> entries;
  std::map<std::string, std::shared_ptr<Node>> durable_entries;
  std::string target;  // of a symbolic link

  struct Range {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // past the last byte; kThroughTheEnd for no end
    bool exclusive = false;
    std::uint64_t owner = 0;  // the description
  };
  std::vector<Range> locks;

  bool is_directory() const { return kind == Kind::kDirectory; }

  NameFacts Facts() const {
    std::uint64_t link_count = links;
    std::uint64_t size = 0;
    switch (kind) {
      case Kind::kDirectory:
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

  // Takes the description `owner`'s locks off [start, end), cutting the ranges that reach past.
  void RemoveLocks(std::uint64_t owner, std::uint64_t start, std::uint64_t end) {
    std::vector<Range> kept;
    for (const Range& range : locks) {
      if (range.owner != owner || range.end <= start || range.start >= end) {
        kept.push_back(range);
        continue;
      }
      if (range.start < start) kept.push_back({range.start, start, range.exclusive, owner});
      if (range.end > end) kept.push_back({end, range.end, range.exclusive, owner});
    }
    locks = std::move(kept);
  }

  // Joins the description's ranges of one kind that touch, as the system does.
  void MergeLocks(std::uint64_t owner) {
    std::vector<Range> own;
    std::vector<Range> merged;
    for (const Range& range : locks) (range.owner == owner ? own : merged).push_back(range);
    std::sort(own.begin(), own.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    for (const Range& range : own) {
      if (!merged.empty() && merged.back().owner == owner && merged.back().end == range.start &&
          merged.back().exclusive == range.exclusive) {
        merged.back().end = range.end;
      } else {
        merged.push_back(range);
      }
    }
    locks = std::move(merged);
  }

  bool Conflicts(std::uint64_t owner, std::uint64_t start, std::uint64_t end,
                 bool exclusive) const {
    return std::any_of(locks.begin(), locks.end(), [&](const Range& range) {
      return range.owner != owner && range.start < end && start < range.end &&
             (exclusive || range.exclusive);
    });
  }
};

struct MemoryFileSystem::Who {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  bool root = false;

  bool Owns(const Node& node) const { return root || user == node.user; }
  // Whether the permission bits grant every one of `wanted` (kRead, kWrite, kSearch).
  bool May(const Node& node, int wanted) const {
    if (root) return true;
    std::uint32_t bits = node.mode & 7;
    if (user == node.user) {
      bits = (node.mode >> 6) & 7;
    } else if (group == node.group) {
      bits = (node.mode >> 3) & 7;
    }
    return (bits & static_cast<std::uint32_t>(wanted)) == static_cast<std::uint32_t>(wanted);
  }
};

// Where a path led.  A path ending in ".", ".." or "/" alone names its directory without a
// name in a parent: `name` is then empty and `parent` null.
struct MemoryFileSystem::Lookup {
  std::shared_ptr<Node> parent;
  std::string name;
  std::shared_ptr<Node> node;      // null when the last name is missing
  std::vector<std::string> names;  // the names from the root to it, links resolved
  bool dot_dot = false;            // the path ended in ".."
  bool trailing_slash = false;
};

// One open file description.
class MemoryFileSystem::Description final : public OpenFile {
 public:
  Description(MemoryFileSystem* fs, std::shared_ptr<Node> node, OpenRequest::Access access,
              bool append, std::uint64_t id)
      : fs_(fs),
        node_(std::move(node)),
        readable_(access != OpenRequest::Access::kWrite),
        writable_(access != OpenRequest::Access::kRead),
        append_(append),
        id_(id) {}

  ~Description() override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    node_->RemoveLocks(id_, 0, kThroughTheEnd);
    const auto open = fs_->open_counts_.find(node_.get());
    if (open != fs_->open_counts_.end() && --open->second == 0) fs_->open_counts_.erase(open);
  }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    *got = 0;
    if (!readable_) return EBADF;
    if (node_->is_directory()) return EISDIR;
    const std::vector<std::uint8_t>& data = node_->data;
    if (offset >= data.size()) return 0;
    *got = static_cast<std::size_t>(std::min<std::uint64_t>(size, data.size() - offset));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), *got,
                static_cast<std::uint8_t*>(buffer));
    return 0;
  }

  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
              std::size_t* written) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    *written = 0;
    if (!writable_) return EBADF;
    std::vector<std::uint8_t>& data = node_->data;
    if (append_) offset = data.size();
    if (size == 0) return 0;
    if (offset > kLargestFile || size > kLargestFile - offset) return EFBIG;
    std::size_t fits = size;
    if (offset + size > data.size() && fs_->space_limit_ != kNoSpaceLimit) {
      const std::uint64_t used = fs_->UsedSpaceLocked();
      const std::uint64_t free = fs_->space_limit_ > used ? fs_->space_limit_ - used : 0;
      const std::uint64_t end = data.size() + free;
      if (offset + size > end) {
        fits = end > offset ? static_cast<std::size_t>(end - offset) : 0;
      }
    }
    if (fits > 0) {
      if (offset + fits > data.size()) data.resize(static_cast<std::size_t>(offset + fits));
      const auto* in = static_cast<const std::uint8_t*>(buffer);
      std::copy_n(in, fits, data.begin() + static_cast<std::ptrdiff_t>(offset));
      node_->modified = fs_->Stamp();
    }
    *written = fits;
    return fits == size ? 0 : ENOSPC;
  }

  int Truncate(std::uint64_t size) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    // ftruncate of a descriptor not open for writing is EINVAL on Linux.
    if (!writable_) return EINVAL;
    if (size > kLargestFile) return EFBIG;
    std::vector<std::uint8_t>& data = node_->data;
    if (size > data.size() && fs_->space_limit_ != kNoSpaceLimit &&
        fs_->UsedSpaceLocked() + (size - data.size()) > fs_->space_limit_) {
      return ENOSPC;
    }
    data.resize(static_cast<std::size_t>(size));
    node_->modified = fs_->Stamp();
    return 0;
  }

  int Sync() override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    if (node_->is_directory()) {
      node_->durable_entries = node_->entries;
    } else {
      node_->durable_data = node_->data;
    }
    return 0;
  }

  int Facts(NameFacts* facts) const override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    *facts = node_->Facts();
    return 0;
  }

  int SetOwner(std::uint32_t user, std::uint32_t group) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    const Who who = fs_->Process();
    if (!who.root) {
      // A user may only give a file of its own to its own group.
      const bool same_user = user == kUnchanged || user == node_->user;
      const bool own_group = group == kUnchanged || group == node_->group || group == who.group;
      if (who.user != node_->user || !same_user || !own_group) return EPERM;
    }
    if (user != kUnchanged) node_->user = user;
    if (group != kUnchanged) node_->group = group;
    return 0;
  }

  int SetMode(std::uint32_t mode) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    if (!fs_->Process().Owns(*node_)) return EPERM;
    node_->mode = mode & 07777;
    return 0;
  }

  int Lock(std::uint64_t offset, std::uint64_t length, bool exclusive) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    // As F_WRLCK on a descriptor not open for writing, and F_RDLCK on one not open for reading.
    if (exclusive ? !writable_ : !readable_) return EBADF;
    const auto [start, end] = Span(offset, length);
    if (node_->Conflicts(id_, start, end, exclusive)) return EAGAIN;
    node_->RemoveLocks(id_, start, end);
    node_->locks.push_back({start, end, exclusive, id_});
    node_->MergeLocks(id_);
    return 0;
  }

  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    const auto [start, end] = Span(offset, length);
    node_->RemoveLocks(id_, start, end);
    return 0;
  }

  int TestLock(std::uint64_t offset, std::uint64_t length, bool* held) const override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    const auto [start, end] = Span(offset, length);
    *held = node_->Conflicts(id_, start, end, true);
    return 0;
  }

 private:
  MemoryFileSystem* fs_;
  std::shared_ptr<Node> node_;
  bool readable_;
  bool writable_;
  bool append_;
  std::uint64_t id_;
};

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->kind = Kind::kDirectory;
  root_->mode = 0755;
  root_->user = user_;
  root_->group = group_;
  root_->inode = next_inode_++;
  root_->modified = Stamp();
}

MemoryFileSystem::MemoryFileSystem(const MemoryFileSystem& other) : FileSystem() {
  std::lock_guard<std::mutex> lock(other.mutex_);
  working_directory_ = other.working_directory_;
  user_ = other.user_;
  group_ = other.group_;
  root_user_ = other.root_user_;
  creation_mask_ = other.creation_mask_;
  clock_ = other.clock_;
  space_limit_ = other.space_limit_;
  next_inode_ = other.next_inode_;
  // Each file is copied once, however many names (flushed or not) it has.
  std::map<const Node*, std::shared_ptr<Node>> copies;
  auto copy = [&copies](auto& self, const std::shared_ptr<Node>& node) -> std::shared_ptr<Node> {
    const auto done = copies.find(node.get());
    if (done != copies.end()) return done->second;
    auto twin = std::make_shared<Node>(*node);
    twin->locks.clear();
    copies[node.get()] = twin;
    for (auto* names : {&twin->entries, &twin->durable_entries}) {
      for (auto& [name, child] : *names) child = self(self, child);
    }
    return twin;
  };
  root_ = copy(copy, other.root_);
}

MemoryFileSystem::~MemoryFileSystem() = default;

MemoryFileSystem::Who MemoryFileSystem::Process() const { return {user_, group_, root_user_}; }
MemoryFileSystem::Who MemoryFileSystem::Privileged() const { return {user_, group_, true}; }

std::int64_t MemoryFileSystem::Stamp() { return clock_++; }

int MemoryFileSystem::Resolve(const Who& who, const std::string& path, bool follow_last,
                              Lookup* lookup) const {
  *lookup = Lookup{};
  if (path.empty()) return ENOENT;
  const std::string full = path.front() == '/' ? path : working_directory_ + "/" + path;
  lookup->trailing_slash = full.back() == '/';
  // A trailing slash asks for a directory, through a link at the end too.
  if (lookup->trailing_slash) follow_last = true;
  std::vector<std::string> todo = NamesOf(full);
  std::reverse(todo.begin(), todo.end());
  std::vector<std::shared_ptr<Node>> chain{root_};
  std::vector<std::string> names;
  int links_followed = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    const bool last = todo.empty();
    const std::shared_ptr<Node> directory = chain.back();
    if (!directory->is_directory()) return ENOTDIR;
    if (!who.May(*directory, kSearch)) return EACCES;
    if (name == ".") continue;
    if (name == "..") {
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
      lookup->parent = directory;
      lookup->name = name;
      lookup->names = names;
      lookup->names.push_back(name);
      return 0;
    }
    const std::shared_ptr<Node>& child = found->second;
    if (child->kind == Kind::kSymbolicLink && (!last || follow_last)) {
      if (++links_followed > kMostLinksFollowed) return ELOOP;
      if (child->target.empty()) return ENOENT;
      std::vector<std::string> target = NamesOf(child->target);
      todo.insert(todo.end(), target.rbegin(), target.rend());
      if (child->target.front() == '/') {
        chain.resize(1);
        names.clear();
      }
      continue;
    }
    if (last) {
      if (lookup->trailing_slash && !child->is_directory()) return ENOTDIR;
      lookup->parent = directory;
      lookup->name = name;
      lookup->node = child;
      lookup->names = names;
      lookup->names.push_back(name);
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

int MemoryFileSystem::Open(const std::string& path, const OpenRequest& request,
                           std::unique_ptr<OpenFile>* file) {
  // The description held before is closed first: closing takes the mutex.
  file->reset();
  std::lock_guard<std::mutex> lock(mutex_);
  return OpenAs(Process(), path, request, file);
}

int MemoryFileSystem::OpenAs(const Who& who, const std::string& path, const OpenRequest& request,
                             std::unique_ptr<OpenFile>* file) {
  // O_CREAT | O_EXCL does not follow a link at the name: the link itself exists.
  const bool follow = !request.no_follow && !(request.create && request.exclusive);
  Lookup at;
  if (int rc = Resolve(who, path, follow, &at); rc != 0) return rc;
  std::shared_ptr<Node> node = at.node;
  const bool writes = request.access != OpenRequest::Access::kRead;
  if (node != nullptr) {
    if (request.create && request.exclusive) return EEXIST;
    if (node->kind == Kind::kSymbolicLink) return ELOOP;
    if (node->is_directory()) {
      if (writes || request.truncate || request.create) return EISDIR;
    } else if (node->kind != Kind::kRegular) {
      // No reader, writer or driver is behind a FIFO, device or socket in memory.
      return ENXIO;
    }
    int wanted = request.access == OpenRequest::Access::kRead    ? kRead
                 : request.access == OpenRequest::Access::kWrite ? kWrite
                                                                 : kRead | kWrite;
    if (request.truncate) wanted |= kWrite;
    if (!who.May(*node, wanted)) return EACCES;
    if (request.truncate) {
      node->data.clear();
      node->modified = Stamp();
    }
  } else {
    if (!request.create) return ENOENT;
    if (at.trailing_slash) return EISDIR;
    if (!who.May(*at.parent, kWrite | kSearch)) return EACCES;
    node = std::make_shared<Node>();
    node->kind = Kind::kRegular;
    node->mode = request.mode & ~creation_mask_ & 07777;
    node->user = who.user;
    node->group = who.group;
    node->inode = next_inode_++;
    node->links = 1;
    node->modified = Stamp();
    at.parent->entries[at.name] = node;
    at.parent->modified = node->modified;
  }
  ++open_counts_[node.get()];
  *file = std::make_unique<Description>(this, node, request.access, request.append,
                                        next_description_++);
  return 0;
}

int MemoryFileSystem::OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                                  std::string* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  file->reset();
  *path = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + "kvot-scratch";
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, directory.empty() ? "." : directory, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!at.node->is_directory()) return ENOTDIR;
  if (!who.May(*at.node, kWrite | kSearch)) return EACCES;
  // A file that no directory names, as an unlinked mkstemp file is.
  auto node = std::make_shared<Node>();
  node->kind = Kind::kRegular;
  node->mode = 0600;
  node->user = who.user;
  node->group = who.group;
  node->inode = next_inode_++;
  node->links = 0;
  node->modified = Stamp();
  ++open_counts_[node.get()];
  *file = std::make_unique<Description>(this, node, OpenRequest::Access::kReadWrite, false,
                                        next_description_++);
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
  const int wanted = at.node->is_directory() ? kWrite | kSearch : kWrite;
  return Process().May(*at.node, wanted) ? 0 : EACCES;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup source;
  if (int rc = Resolve(who, from, false, &source); rc != 0) return rc;
  if (source.node == nullptr) return ENOENT;
  if (source.name.empty()) return EBUSY;
  Lookup target;
  if (int rc = Resolve(who, to, false, &target); rc != 0) return rc;
  if (target.name.empty()) return EBUSY;
  if (target.trailing_slash && !source.node->is_directory()) return ENOTDIR;
  if (!who.May(*source.parent, kWrite | kSearch) || !who.May(*target.parent, kWrite | kSearch)) {
    return EACCES;
  }
  if (target.node == source.node) return 0;
  if (source.node->is_directory()) {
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
  ++source.node->links;
  target.parent->entries[target.name] = source.node;
  target.parent->modified = Stamp();
  return 0;
}

int MemoryFileSystem::MakeNode(const Who& who, const std::string& path,
                               std::shared_ptr<Node> node) {
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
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
  node->mode = mode & ~creation_mask_ & 01777;
  return MakeNode(who, path, std::move(node));
}

int MemoryFileSystem::RemoveDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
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
  at.node->durable_entries = at.node->entries;
  return 0;
}

int MemoryFileSystem::TouchModified(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Process();
  Lookup at;
  if (int rc = Resolve(who, path, false, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!who.Owns(*at.node) && !who.May(*at.node, kWrite)) return EACCES;
  at.node->modified = Stamp();
  return 0;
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
  if (!Process().May(*at.node, kSearch)) return EACCES;
  working_directory_ = Joined(at.names);
  return 0;
}

void MemoryFileSystem::SetClock(std::int64_t nanoseconds_since_epoch) {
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
    if (!counted.insert(node).second) return;
    used += node->data.size();
    for (const auto& [name, child] : node->entries) self(self, child.get());
  };
  count(count, root_.get());
  for (const auto& [node, descriptions] : open_counts_) count(count, node);
  return used;
}

void MemoryFileSystem::MarkAllDurable() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<const Node*> seen;
  auto mark = [&](auto& self, Node* node) -> void {
    if (!seen.insert(node).second) return;
    node->durable_data = node->data;
    node->durable_entries = node->entries;
    for (const auto& [name, child] : node->entries) self(self, child.get());
  };
  mark(mark, root_.get());
  for (const auto& [node, descriptions] : open_counts_) mark(mark, node);
}

void MemoryFileSystem::PowerCut() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The flushed names, from the root down.  A directory flushed in two places (moved between
  // two flushes of different directories) keeps only the first, so the tree stays a tree.
  std::set<Node*> directories;
  std::vector<Node*> files;
  std::map<Node*, std::uint64_t> names;
  auto restore = [&](auto& self, Node* directory) -> void {
    directory->entries = directory->durable_entries;
    for (auto entry = directory->entries.begin(); entry != directory->entries.end();) {
      Node* child = entry->second.get();
      if (child->is_directory()) {
        if (!directories.insert(child).second) {
          entry = directory->entries.erase(entry);
          continue;
        }
        self(self, child);
      } else if (names[child]++ == 0) {
        files.push_back(child);
      }
      ++entry;
    }
  };
  directories.insert(root_.get());
  restore(restore, root_.get());
  for (const auto& [open, descriptions] : open_counts_) {
    if (!open->is_directory() && names.count(open) == 0) files.push_back(open);
    open->locks.clear();
  }
  for (Node* file : files) {
    file->data = file->durable_data;
    file->links = names.count(file) != 0 ? names[file] : 0;
    file->locks.clear();
  }
  for (Node* directory : directories) directory->locks.clear();
}

int MemoryFileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<OpenFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const OpenRequest request{
        .access = OpenRequest::Access::kWrite, .create = true, .truncate = true};
    if (int rc = OpenAs(Privileged(), path, request, &file); rc != 0) return rc;
  }
  std::size_t written = 0;
  return file->WriteAt(0, bytes.data(), bytes.size(), &written);
}

int MemoryFileSystem::WriteFile(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

int MemoryFileSystem::ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Privileged(), path, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (at.node->is_directory()) return EISDIR;
  if (at.node->kind != Kind::kRegular) return ENXIO;
  *bytes = at.node->data;
  return 0;
}

int MemoryFileSystem::ReadFile(const std::string& path, std::string* text) {
  std::vector<std::uint8_t> bytes;
  const int rc = ReadFile(path, &bytes);
  text->assign(bytes.begin(), bytes.end());
  return rc;
}

int MemoryFileSystem::MakeDirectories(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Privileged();
  std::string prefix = path.empty() || path.front() != '/' ? "" : "/";
  for (const std::string& name : NamesOf(path)) {
    prefix += name;
    Lookup at;
    if (int rc = Resolve(who, prefix, true, &at); rc != 0) return rc;
    if (at.node == nullptr) {
      if (int rc = MakeDirectoryAs(who, prefix, 0777); rc != 0) return rc;
    } else if (!at.node->is_directory()) {
      return ENOTDIR;
    }
    prefix += "/";
  }
  return 0;
}

int MemoryFileSystem::MakeSpecialFile(const std::string& path, NameFacts::Kind kind) {
  if (kind != Kind::kFifo && kind != Kind::kDevice && kind != Kind::kSocket) return EINVAL;
  std::lock_guard<std::mutex> lock(mutex_);
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->mode = 0666 & ~creation_mask_;
  return MakeNode(Privileged(), path, std::move(node));
}

int MemoryFileSystem::ChangeMode(const std::string& path, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Privileged(), path, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  at.node->mode = mode & 07777;
  return 0;
}

MemoryFileSystem::Tree MemoryFileSystem::ListTree(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  Tree tree;
  Lookup at;
  if (Resolve(Privileged(), directory, true, &at) == 0 && at.node != nullptr &&
      at.node->is_directory()) {
    ListInto(at.node, "", &tree);
  }
  return tree;
}

void MemoryFileSystem::ListInto(const std::shared_ptr<Node>& directory, const std::string& prefix,
                                Tree* tree) const {
  for (const auto& [name, child] : directory->entries) {
    const std::string path = prefix + name;
    switch (child->kind) {
      case Kind::kRegular:
        tree->files[path] = child->data;
        break;
      case Kind::kDirectory:
        tree->directories.insert(path);
        ListInto(child, path + "/", tree);
        break;
      case Kind::kSymbolicLink:
        tree->symbolic_links[path] = child->target;
        break;
      default:
        tree->special_files.insert(path);
        break;
    }
  }
}

int MemoryFileSystem::CopyInFrom(const std::string& host_directory, const std::string& directory) {
  namespace fs = std::filesystem;
  if (int rc = MakeDirectories(directory); rc != 0) return rc;
  std::error_code error;
  const fs::path host_root(host_directory);
  fs::recursive_directory_iterator walk(host_root, error);
  if (error) return error.value();
  const std::string base =
      directory.empty() || directory.back() == '/' ? directory : directory + "/";
  for (const fs::recursive_directory_iterator end; walk != end;) {
    const fs::path& host = walk->path();
    // Lexically: a link below the root is copied as the link, not as what it leads to.
    const std::string path = base + host.lexically_relative(host_root).generic_string();
    const fs::file_status status = walk->symlink_status(error);
    if (error) return error.value();
    const auto mode = static_cast<std::uint32_t>(status.permissions()) & 07777;
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = std::make_shared<Node>();
    node->mode = mode;
    if (fs::is_directory(status)) {
      node->kind = Kind::kDirectory;
    } else if (fs::is_symlink(status)) {
      node->kind = Kind::kSymbolicLink;
      node->target = fs::read_symlink(host, error).string();
      if (error) return error.value();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(host, std::ios::binary);
      node->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad() || !in.is_open()) return EIO;
    } else {
      node = nullptr;  // a special file
    }
    if (node != nullptr) {
      if (int rc = MakeNode(Privileged(), path, std::move(node)); rc != 0) return rc;
    }
    walk.increment(error);
    if (error) return error.value();
  }
  return 0;
}

int MemoryFileSystem::CopyOutTo(const std::string& directory, const std::string& host_directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Privileged(), directory, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  if (!at.node->is_directory()) return ENOTDIR;
  std::error_code error;
  std::filesystem::create_directories(host_directory, error);
  if (error) return error.value();
  for (const auto& [name, child] : at.node->entries) {
    if (int rc = CopyOutNode(child, host_directory + "/" + name); rc != 0) return rc;
  }
  return 0;
}

int MemoryFileSystem::CopyOutNode(const std::shared_ptr<Node>& node,
                                  const std::string& host_path) const {
  namespace fs = std::filesystem;
  std::error_code error;
  switch (node->kind) {
    case Kind::kDirectory:
      fs::create_directory(host_path, error);
      if (error) return error.value();
      for (const auto& [name, child] : node->entries) {
        if (int rc = CopyOutNode(child, host_path + "/" + name); rc != 0) return rc;
      }
      break;
    case Kind::kRegular: {
      std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(node->data.data()),
                static_cast<std::streamsize>(node->data.size()));
      out.close();
      if (!out) return EIO;
      break;
    }
    case Kind::kSymbolicLink:
      fs::create_symlink(node->target, host_path, error);
      return error.value();
    default:
      return 0;
  }
  // The mode last, so that a read-only directory is filled first.
  fs::permissions(host_path, static_cast<fs::perms>(node->mode), error);
  return error.value();
}

}  // namespace kvot
