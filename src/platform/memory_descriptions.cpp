// The open file descriptions of the memory file system: opening a name or a scratch file, and
// the reads, writes, cuts, flushes, owners, modes and locks of a description.  The locks are
// those of open file descriptions: each description holds its own, and a close drops only them.
#include <algorithm>
#include <cerrno>
#include <cstddef>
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
using memory_files::kLargestFile;
using memory_files::kRead;
using memory_files::kSearch;
using memory_files::kThroughTheEnd;
using memory_files::kUnchanged;
using memory_files::kWrite;

// The bytes [start, end) a lock of `length` bytes at `offset` covers; 0 is through the end.
std::pair<std::uint64_t, std::uint64_t> Span(std::uint64_t offset, std::uint64_t length) {
  // The length is compared with what is left above `offset`, so the sum is never formed when it
  // would pass kThroughTheEnd. An offset of 100 with length 50 gives [100, 150); with length 0 it
  // gives [100, kThroughTheEnd).
  if (length == 0 || length > kThroughTheEnd - offset) return {offset, kThroughTheEnd};
  return {offset, offset + length};
}

}  // namespace

int MemoryFileSystem::Open(const std::string& path, const OpenRequest& request,
                           std::unique_ptr<OpenFile>* file) {
  // The description held before is closed first: closing takes the mutex.
  file->reset();
  std::lock_guard<std::mutex> lock(mutex_);
  return OpenAs(Process(), path, request, file);
}

// Takes no lock itself: the caller must hold the mutex, since the node tree, the inode and
// description counters and the open counts all change here. Every check comes before the first
// change, so a refused open neither empties a file nor makes one.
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
    // Reached with a link only when Resolve was told not to follow the last name; the exclusive
    // create has already answered EEXIST above.
    if (node->kind == Kind::kSymbolicLink) return ELOOP;
    if (node->is_directory()) {
      // A directory can be opened for reading only, which is enough for Sync to make its names
      // durable.
      if (writes || request.truncate || request.create) return EISDIR;
    } else if (node->kind != Kind::kRegular) {
      // No reader, writer or driver is behind a FIFO, device or socket in memory.
      return ENXIO;
    }
    int wanted = request.access == OpenRequest::Access::kRead    ? kRead
                 : request.access == OpenRequest::Access::kWrite ? kWrite
                                                                 : kRead | kWrite;
    // Emptying a file changes it, so even a read-only open with `truncate` needs write permission
    // on the node.
    if (request.truncate) wanted |= kWrite;
    if (!who.May(*node, wanted)) return EACCES;
    if (request.truncate) {
      // Only the live bytes go; `durable_data` keeps the old contents until a Sync copies the new
      // ones over.
      node->data.clear();
      node->modified = Stamp();
    }
  } else {
    if (!request.create) return ENOENT;
    // A name written with a trailing slash can only mean a directory, so no regular file is made
    // for it.
    if (at.trailing_slash) return EISDIR;
    if (!who.May(*at.parent, kWrite | kSearch)) return EACCES;
    node = std::make_shared<Node>();
    node->kind = Kind::kRegular;
    // A request of 0666 under a mask of 022 gives 0644. The new mode is not held against the
    // access asked for, so a file created with mode 0444 can still be written through this
    // description.
    node->mode = request.mode & ~creation_mask_ & 07777;
    node->user = who.user;
    node->group = who.group;
    node->inode = next_inode_++;
    node->links = 1;
    node->modified = Stamp();
    // The name enters the live entries only; `durable_entries` of the parent gets it when the
    // directory is synced.
    at.parent->entries[at.name] = node;
    at.parent->modified = node->modified;
  }
  // Counts the open descriptions of each node, keyed by its address. The destructor of Description
  // takes this one off again, so every description made must be counted exactly once.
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
  // An empty directory name means the current directory, which Resolve is given as ".".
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
  // With no links and no directory entry, the node is held only through its description, and its
  // contents go with that.
  node->links = 0;
  node->modified = Stamp();
  ++open_counts_[node.get()];
  *file = std::make_unique<Description>(this, node, OpenRequest::Access::kReadWrite, false,
                                        next_description_++);
  return 0;
}

// Cuts [start, end) out of the owner's locks and leaves those of others alone. A range that
// reaches past the cut keeps its outer parts: taking [40, 60) from [0, 100) leaves [0, 40) and
// [60, 100), both of the old kind. Ranges that merely touch the cut stay whole, as ends are
// exclusive.
void MemoryFileSystem::Node::RemoveLocks(std::uint64_t owner, std::uint64_t start,
                                         std::uint64_t end) {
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

// Joins the owner's neighbouring ranges of one kind, so that repeated locking does not pile up
// pieces: exclusive [0, 10) and [10, 20) become [0, 20), while a shared [20, 30) stays apart. The
// owner's ranges must not overlap, which Lock ensures by calling RemoveLocks before it adds one.
void MemoryFileSystem::Node::MergeLocks(std::uint64_t owner) {
  std::vector<Range> own;
  std::vector<Range> merged;
  for (const Range& range : locks) (range.owner == owner ? own : merged).push_back(range);
  std::sort(own.begin(), own.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  for (const Range& range : own) {
    // The other owners' ranges come first in `merged`, so the owner check keeps the first own
    // range from being joined to one of theirs.
    if (!merged.empty() && merged.back().owner == owner && merged.back().end == range.start &&
        merged.back().exclusive == range.exclusive) {
      merged.back().end = range.end;
    } else {
      merged.push_back(range);
    }
  }
  locks = std::move(merged);
}

// Two shared locks never conflict; an overlap counts when either side is exclusive. The owner's
// own ranges are passed over, which lets a description lock its region again with another kind.
bool MemoryFileSystem::Node::Conflicts(std::uint64_t owner, std::uint64_t start, std::uint64_t end,
                                       bool exclusive) const {
  return std::any_of(locks.begin(), locks.end(), [&](const Range& range) {
    return range.owner != owner && range.start < end && start < range.end &&
           (exclusive || range.exclusive);
  });
}

MemoryFileSystem::Description::~Description() {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  node_->RemoveLocks(id_, 0, kThroughTheEnd);
  const auto open = fs_->open_counts_.find(node_.get());
  // The count is erased at zero, so that a later node at the same address does not start with an
  // old one.
  if (open != fs_->open_counts_.end() && --open->second == 0) fs_->open_counts_.erase(open);
}

int MemoryFileSystem::Description::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                                          std::size_t* got) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  *got = 0;
  if (!readable_) return EBADF;
  if (node_->is_directory()) return EISDIR;
  const std::vector<std::uint8_t>& data = node_->data;
  // Reading at or past the end succeeds with nothing read. It also keeps the subtraction below
  // from wrapping: 8 bytes asked at offset 6 of a 10-byte file give 4.
  if (offset >= data.size()) return 0;
  *got = static_cast<std::size_t>(std::min<std::uint64_t>(size, data.size() - offset));
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), *got,
              static_cast<std::uint8_t*>(buffer));
  return 0;
}

int MemoryFileSystem::Description::WriteAt(std::uint64_t offset, const void* buffer,
                                           std::size_t size, std::size_t* written) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  *written = 0;
  if (!writable_) return EBADF;
  std::vector<std::uint8_t>& data = node_->data;
  // The end is looked up under the mutex at each write, so two appending descriptions never
  // overwrite each other.
  if (append_) offset = data.size();
  if (size == 0) return 0;
  if (offset > kLargestFile || size > kLargestFile - offset) return EFBIG;
  std::size_t fits = size;
  // Only growth is held against the space limit; overwriting existing bytes works even on a full
  // file system.
  if (offset + size > data.size() && fs_->space_limit_ != kNoSpaceLimit) {
    const std::uint64_t used = fs_->UsedSpaceLocked();
    const std::uint64_t free = fs_->space_limit_ > used ? fs_->space_limit_ - used : 0;
    const std::uint64_t end = data.size() + free;
    if (offset + size > end) {
      // With a limit of 100, 90 used and a file of 30 bytes, the file may grow to 40: writing 20
      // bytes at offset 25 stores 15 and returns ENOSPC. A write starting at or past that end
      // stores nothing.
      fits = end > offset ? static_cast<std::size_t>(end - offset) : 0;
    }
  }
  if (fits > 0) {
    // When `offset` lies past the end, the resize fills the gap with zeros.
    if (offset + fits > data.size()) data.resize(static_cast<std::size_t>(offset + fits));
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::copy_n(in, fits, data.begin() + static_cast<std::ptrdiff_t>(offset));
    node_->modified = fs_->Stamp();
  }
  *written = fits;
  return fits == size ? 0 : ENOSPC;
}

int MemoryFileSystem::Description::Truncate(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  // ftruncate of a descriptor not open for writing is EINVAL on Linux.
  if (!writable_) return EINVAL;
  if (size > kLargestFile) return EFBIG;
  std::vector<std::uint8_t>& data = node_->data;
  // Shrinking is never refused for space. Growing is all or nothing, unlike WriteAt, which stores
  // the part that fits.
  if (size > data.size() && fs_->space_limit_ != kNoSpaceLimit &&
      fs_->UsedSpaceLocked() + (size - data.size()) > fs_->space_limit_) {
    return ENOSPC;
  }
  data.resize(static_cast<std::size_t>(size));
  node_->modified = fs_->Stamp();
  return 0;
}

int MemoryFileSystem::Description::Sync() {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  if (node_->is_directory()) {
    // A directory's sync covers its names, not the contents of the files they lead to; those need
    // a Sync of their own.
    node_->durable_entries = node_->entries;
  } else {
    node_->durable_data = node_->data;
  }
  return 0;
}

int MemoryFileSystem::Description::Facts(NameFacts* facts) const {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  *facts = node_->Facts();
  return 0;
}

int MemoryFileSystem::Description::SetOwner(std::uint32_t user, std::uint32_t group) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  const Who who = fs_->Process();
  // Both ids are checked before either is set, so a refused call changes nothing. Root skips the
  // checks.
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

int MemoryFileSystem::Description::SetMode(std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  if (!fs_->Process().Owns(*node_)) return EPERM;
  node_->mode = mode & 07777;
  return 0;
}

int MemoryFileSystem::Description::Lock(std::uint64_t offset, std::uint64_t length,
                                        bool exclusive) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  // As F_WRLCK on a descriptor not open for writing, and F_RDLCK on one not open for reading.
  if (exclusive ? !writable_ : !readable_) return EBADF;
  const auto [start, end] = Span(offset, length);
  // The conflict is tested before the description's own locks are touched, so a refused request
  // leaves them as they were.
  if (node_->Conflicts(id_, start, end, exclusive)) return EAGAIN;
  // Replacing the region is what changes its kind: a shared lock on [40, 60) inside an exclusive
  // [0, 100) leaves three ranges, exclusive, shared, exclusive.
  node_->RemoveLocks(id_, start, end);
  node_->locks.push_back({start, end, exclusive, id_});
  node_->MergeLocks(id_);
  return 0;
}

int MemoryFileSystem::Description::Unlock(std::uint64_t offset, std::uint64_t length) {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  const auto [start, end] = Span(offset, length);
  // Unlocking a region that is not held, or only partly held, succeeds too.
  node_->RemoveLocks(id_, start, end);
  return 0;
}

int MemoryFileSystem::Description::TestLock(std::uint64_t offset, std::uint64_t length,
                                            bool* held) const {
  std::lock_guard<std::mutex> lock(fs_->mutex_);
  // The question is asked as for an exclusive lock, so another description's shared lock counts as
  // held; this description's own locks do not.
  const auto [start, end] = Span(offset, length);
  *held = node_->Conflicts(id_, start, end, true);
  return 0;
}

}  // namespace kvot
