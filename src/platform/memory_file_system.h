// A whole file tree in memory, for tests: the names, files and locks of a POSIX system, and what
// a power cut leaves of them.
//
// Paths are absolute ("/BBS/MSGHDR.BBS") or relative to the working directory ("/" until set);
// ".", "..", repeated slashes and symbolic links on the way are followed as the host does, and
// the failures are the host's error numbers.  The process is an ordinary user (uid and gid 1000)
// unless made root, so read-only files and directories refuse as they do for a user.
//
// Power cuts: a file's data and size are durable as of its last Sync, the names of a directory
// as of its last SyncDirectory (or a Sync of a description of the directory).  Making,
// removing, renaming and linking a name change the directory that holds the name: a rename
// changes both directories, each durable on its own flush.  PowerCut() leaves what a cut at that
// moment leaves at worst: every unflushed write and cut and every unflushed name change is
// lost.  A file created and never flushed is empty after a cut even where its name survived.
// Modes, owners and modification times are kept as they are.
//
// Every operation holds one mutex, so threads of a test may use the tree and its locks at once.
// The file system must outlive the descriptions opened on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kvot {

class MemoryFileSystem final : public FileSystem {
 public:
  // What is in the tree, for comparisons: paths relative to the directory listed ("A/B.DAT"),
  // which is itself not among `directories`.
  struct Tree {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::set<std::string> directories;
    std::map<std::string, std::string> symbolic_links;  // path -> target as written
    std::set<std::string> special_files;                // FIFOs, devices and sockets
    bool operator==(const Tree&) const = default;
  };

  static constexpr std::uint64_t kNoSpaceLimit = std::numeric_limits<std::uint64_t>::max();
  // The device number of every file in the tree.
  static constexpr std::uint64_t kDevice = 0x6d;

  // An empty root directory, owned by the user, mode 0755, durable.
  MemoryFileSystem();
  // A copy of the whole tree: names, data, and what of them is durable; the files keep their
  // identities.  The copy has no open descriptions and so no locks.
  MemoryFileSystem(const MemoryFileSystem& other);
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;
  ~MemoryFileSystem() override;

  // FileSystem.
  int Open(const std::string& path, const OpenRequest& request,
           std::unique_ptr<OpenFile>* file) override;
  int Facts(const std::string& path, bool follow_links, NameFacts* facts) override;
  int ReadLink(const std::string& path, std::string* target) override;
  // As realpath: ENOENT when the last name is missing.
  int ResolveLinks(const std::string& path, std::string* resolved) override;
  int MayWrite(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int MakeSymbolicLink(const std::string& target, const std::string& path) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path, std::uint32_t mode) override;
  int RemoveDirectory(const std::string& path) override;
  int List(const std::string& directory, std::vector<DirectoryEntry>* entries) override;
  int SyncDirectory(const std::string& directory) override;
  int TouchModified(const std::string& path) override;
  int OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                  std::string* path) override;
  std::uint32_t CreationMask() override;

  // The process: who it is, its umask and its working directory (ENOENT, ENOTDIR or EACCES
  // when `directory` cannot be entered).
  void SetUser(std::uint32_t user, std::uint32_t group);
  // As root every permission is granted.
  void SetRoot(bool root);
  void SetCreationMask(std::uint32_t mask);
  int SetWorkingDirectory(const std::string& directory);

  // The time the next change is stamped with; each stamp moves the clock on by a nanosecond,
  // so that modification times only ever grow.
  void SetNextStamp(std::int64_t nanoseconds_since_epoch);
  // The bytes the data of the files may take together: a write past it writes what fits and
  // fails with ENOSPC, a cut that grows a file past it fails with ENOSPC.
  void SetSpaceLimit(std::uint64_t bytes);
  // The bytes the data of the files with a name or an open description take.
  std::uint64_t UsedSpace() const;

  // Makes the tree as it is now durable, as if every file and directory had been flushed.
  void MarkAllDurable();
  // Leaves the tree as a power cut now would at worst (see the top of this file).  The locks
  // are gone; the descriptions open still refer to their files, which may have lost their names.
  void PowerCut();

  // Conveniences for tests.  They act with every permission, as a test's setup does, but make
  // what they make as the user, with modes narrowed by the umask; like any change they are not
  // durable until marked so.
  // Writes the whole file, creating it (and not its directory) or replacing its data.
  int WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
  int WriteFile(const std::string& path, const std::string& text);
  int ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes);
  int ReadFile(const std::string& path, std::string* text);
  // Makes the directory and any missing parents, as mkdir -p.
  int MakeDirectories(const std::string& path);
  // Makes a FIFO, a device or a socket at `path` (the kinds the programs refuse to write).
  int MakeSpecialFile(const std::string& path, NameFacts::Kind kind);
  // chmod, following links.
  int ChangeMode(const std::string& path, std::uint32_t mode);
  // Everything below `directory`, links not followed.
  Tree ListTree(const std::string& directory = "/");

  // Copies the real directory `host_directory` (files, directories, symbolic links and modes)
  // to `directory` here, which is made with its parents; and the other way, making
  // `host_directory` with its parents.  An errno when a name cannot be read or made; special
  // files are left out.
  int CopyInFrom(const std::string& host_directory, const std::string& directory);
  int CopyOutTo(const std::string& directory, const std::string& host_directory);

 private:
  struct Node;
  struct Lookup;
  struct Who;
  class Description;

  int Resolve(const Who& who, const std::string& path, bool follow_last, Lookup* lookup) const;
  int OpenAs(const Who& who, const std::string& path, const OpenRequest& request,
             std::unique_ptr<OpenFile>* file);
  int MakeDirectoryAs(const Who& who, const std::string& path, std::uint32_t mode);
  int MakeNode(const Who& who, const std::string& path, std::shared_ptr<Node> node);
  Who Process() const;
  Who Privileged() const;
  std::int64_t Stamp();
  std::uint64_t UsedSpaceLocked() const;
  void ListInto(const std::shared_ptr<Node>& directory, const std::string& prefix,
                Tree* tree) const;
  int CopyOutNode(const std::shared_ptr<Node>& node, const std::string& host_path) const;

  mutable std::mutex mutex_;
  std::shared_ptr<Node> root_;
  std::string working_directory_ = "/";
  std::uint32_t user_ = 1000;
  std::uint32_t group_ = 1000;
  bool root_user_ = false;
  std::uint32_t creation_mask_ = 022;
  std::int64_t clock_ = 1'700'000'000'000'000'000;
  std::uint64_t space_limit_ = kNoSpaceLimit;
  std::uint64_t next_inode_ = 2;
  std::uint64_t next_description_ = 1;
  // The files of the open descriptions (each keeps its own alive), with their numbers of
  // descriptions: a file without a name still takes space while it is open.
  std::map<Node*, std::size_t> open_counts_;
};

}  // namespace kvot
