// What the .cpp files of the memory file system share: the nodes of the tree, who acts, where a
// path led, and the open file descriptions.  For platform/memory_*.cpp only; nothing else
// includes this header.
//
// Each file is a Node shared by its names (and by the descriptions open on it); a directory holds
// its names twice, as they are and as they last were flushed, and a file its data, as it is and
// as it last was flushed.  A power cut puts the flushed ones back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace kvot {
namespace memory_files {

// The largest file in memory; a write or cut past it fails with EFBIG.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 32;
constexpr std::uint64_t kThroughTheEnd = std::numeric_limits<std::uint64_t>::max();
// An owner or group that SetOwner leaves as it is.
constexpr std::uint32_t kUnchanged = std::numeric_limits<std::uint32_t>::max();

// The permission bits, as Who::May asks for them.
constexpr int kRead = 4;
constexpr int kWrite = 2;
constexpr int kSearch = 1;

// The names of `path`, in order.
std::vector<std::string> NamesOf(const std::string& path);

// The absolute path of `names` from the root ("/" for none).
std::string Joined(const std::vector<std::string>& names);

}  // namespace memory_files

struct MemoryFileSystem::Node {
  NameFacts::Kind kind = NameFacts::Kind::kRegular;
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

  bool is_directory() const { return kind == NameFacts::Kind::kDirectory; }

  // What a stat of the node tells.
  NameFacts Facts() const;

  // Takes the description `owner`'s locks off [start, end), cutting the ranges that reach past.
  void RemoveLocks(std::uint64_t owner, std::uint64_t start, std::uint64_t end);
  // Joins the description's ranges of one kind that touch, as the system does.
  void MergeLocks(std::uint64_t owner);
  // Whether a lock of another description stands in the way of one of `owner` on [start, end).
  bool Conflicts(std::uint64_t owner, std::uint64_t start, std::uint64_t end, bool exclusive) const;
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

  // Ends the lookup at `last_name` in `directory`, reached by `directory_names` from the root;
  // `found` is what the directory holds under the name, null when nothing.
  void Reach(std::shared_ptr<Node> directory, const std::string& last_name,
             std::shared_ptr<Node> found, const std::vector<std::string>& directory_names) {
    parent = std::move(directory);
    name = last_name;
    node = std::move(found);
    names = directory_names;
    names.push_back(last_name);
  }
};

// One open file description.  Its locks are its own, and go when it is closed.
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

  ~Description() override;
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) override;
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
              std::size_t* written) override;
  int Truncate(std::uint64_t size) override;
  int Sync() override;
  int Facts(NameFacts* facts) const override;
  int SetOwner(std::uint32_t user, std::uint32_t group) override;
  int SetMode(std::uint32_t mode) override;
  int Lock(std::uint64_t offset, std::uint64_t length, bool exclusive) override;
  int Unlock(std::uint64_t offset, std::uint64_t length) override;
  int TestLock(std::uint64_t offset, std::uint64_t length, bool* held) const override;

 private:
  MemoryFileSystem* fs_;
  std::shared_ptr<Node> node_;
  bool readable_;
  bool writable_;
  bool append_;
  std::uint64_t id_;
};

}  // namespace kvot
