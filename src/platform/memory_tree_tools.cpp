// The conveniences of the memory file system for tests: whole files written and read, directories
// and special files made, modes changed, the tree listed, and trees copied from and to the
// host.  They act with every permission, as a test's setup does.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/memory_file_system.h"
#include "platform/memory_file_system_internal.h"

namespace kvot {
namespace {

using Kind = NameFacts::Kind;

}  // namespace

// The lock is held only while the file is opened; the inner block ends before WriteAt runs on the
// handle. Truncating at the open means that shorter content leaves no tail of the old: writing 3
// bytes over 10 leaves 3.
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

// Copied byte for byte, with no line-end conversion and no terminator: "ab\n" becomes three bytes.
int MemoryFileSystem::WriteFile(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

int MemoryFileSystem::ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  // Cleared before anything can fail, so after an error the caller holds no bytes from an earlier
  // read.
  bytes->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Privileged(), path, true, &at); rc != 0) return rc;
  // Resolve can return 0 and still leave no node, which is how a missing name comes back. Both
  // tests are needed before the node is used.
  if (at.node == nullptr) return ENOENT;
  if (at.node->is_directory()) return EISDIR;
  if (at.node->kind != Kind::kRegular) return ENXIO;
  *bytes = at.node->data;
  return 0;
}

int MemoryFileSystem::ReadFile(const std::string& path, std::string* text) {
  std::vector<std::uint8_t> bytes;
  const int rc = ReadFile(path, &bytes);
  // Assigned on failure too: the byte form has then left `bytes` empty, so the text ends up empty
  // and not stale.
  text->assign(bytes.begin(), bytes.end());
  return rc;
}

// Walks the path from the top, making each directory that is missing and accepting those already
// there, so a repeated call also returns 0. After a failure the directories made so far stay.
int MemoryFileSystem::MakeDirectories(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Who who = Privileged();
  // Keeps an absolute path absolute: "/a/b" is looked up as "/a" and then "/a/b", while "a/b"
  // starts with "a".
  std::string prefix = path.empty() || path.front() != '/' ? "" : "/";
  for (const std::string& name : memory_files::NamesOf(path)) {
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
  // Regular files, directories and links are refused here, before the lock is taken or a node is
  // made.
  if (kind != Kind::kFifo && kind != Kind::kDevice && kind != Kind::kSocket) return EINVAL;
  std::lock_guard<std::mutex> lock(mutex_);
  auto node = std::make_shared<Node>();
  node->kind = kind;
  // With a creation mask of 022 this gives 0644.
  node->mode = 0666 & ~creation_mask_;
  return MakeNode(Privileged(), path, std::move(node));
}

int MemoryFileSystem::ChangeMode(const std::string& path, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  Lookup at;
  if (int rc = Resolve(Privileged(), path, true, &at); rc != 0) return rc;
  if (at.node == nullptr) return ENOENT;
  // The node keeps its kind in a field of its own, so file-type bits in `mode` are dropped:
  // 0100644 is stored as 0644.
  at.node->mode = mode & 07777;
  return 0;
}

// A directory that is missing, or a path that is not a directory, gives an empty tree, just as an
// empty directory does. The lock is held for the whole walk, since ListInto takes none.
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

// Paths are relative to the directory first listed, which is not an entry itself: "sub" is
// recorded, then its children under the prefix "sub/", as in "sub/file". Links are recorded with
// their target and not followed, so a link to a parent directory cannot make the recursion
// endless.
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
  // MakeDirectories locks mutex_ itself, and a std::mutex cannot be locked twice by one thread, so
  // this call stays outside the locked part of the loop.
  if (int rc = MakeDirectories(directory); rc != 0) return rc;
  std::error_code error;
  const fs::path host_root(host_directory);
  fs::recursive_directory_iterator walk(host_root, error);
  if (error) return error.value();
  // With host root "/h" and directory "/w", the entry "/h/a/b" is stored as "/w/a/b".
  const std::string base =
      directory.empty() || directory.back() == '/' ? directory : directory + "/";
  // The iterator gives a directory before its contents, so a parent node is made before its
  // children need it. An error ends the copy and leaves the entries already made.
  for (const fs::recursive_directory_iterator end; walk != end;) {
    const fs::path& host = walk->path();
    // Lexically: a link below the root is copied as the link, not as what it leads to.
    const std::string path = base + host.lexically_relative(host_root).generic_string();
    // The status of the name itself: a status that followed links would never report a symbolic
    // link.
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
    // Special files are skipped without an error, and the walk goes on.
    if (node != nullptr) {
      if (int rc = MakeNode(Privileged(), path, std::move(node)); rc != 0) return rc;
    }
    walk.increment(error);
    // A failed increment turns the iterator into the end iterator, so without this test the loop
    // would stop early and report success.
    if (error) return error.value();
  }
  return 0;
}

// The lock is held until the last host file is written, because CopyOutNode reads the nodes
// without locking. The top directory's own mode is not carried over; those of the files and
// directories below it are.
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
      // A directory that already exists on the host is no error, so the tree is merged into it.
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
      // Closed before the test, because closing flushes the buffer and a full disk may show only
      // then.
      out.close();
      if (!out) return EIO;
      break;
    }
    case Kind::kSymbolicLink:
      fs::create_symlink(node->target, host_path, error);
      // Returns before the mode is set: fs::permissions follows links and would change the file
      // the link leads to.
      return error.value();
    default:
      return 0;
  }
  // The mode last, so that a read-only directory is filled first.
  fs::permissions(host_path, static_cast<fs::perms>(node->mode), error);
  return error.value();
}

}  // namespace kvot
