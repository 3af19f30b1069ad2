// What of the memory file system lasts: a copy of the tree with what of it is durable, the tree
// made durable as a whole, and what a power cut leaves of it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/memory_file_system.h"
#include "platform/memory_file_system_internal.h"

namespace kvot {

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

}  // namespace kvot
