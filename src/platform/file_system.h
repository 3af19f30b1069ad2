// The file system the programs work on, handed to everything that touches a file.
//
// Every file operation the programs make goes through a FileSystem: the opens of File, the
// looks at names, the changes of a directory's names and the listings.  main makes the real one
// (RealFileSystem, on the host's system calls); tests hand in a MemoryFileSystem, whose files
// live in memory with the same locks and with the losses of a power cut, or a
// FaultFileSystem, which records every change and stops or fails one at a chosen step.
//
// The operations take host paths (what a DOS path maps to) and report failures as the system's
// error numbers (errno values, 0 for success); the File layer above turns them into a Status
// with the DOS error and the file's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvot {

// What a name is, as stat (through links) or lstat (the name itself) tells it.
struct NameFacts {
  enum class Kind { kRegular, kDirectory, kSymbolicLink, kFifo, kDevice, kSocket, kOther };
  Kind kind = Kind::kRegular;
  std::uint32_t mode = 0;  // the permission bits, as chmod takes them
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::uint64_t links = 0;  // the number of names the file has
  std::uint64_t size = 0;
  std::uint64_t device = 0;  // the file's identity: device and inode
  std::uint64_t inode = 0;
  std::int64_t modified_nanoseconds = 0;  // since the epoch

  // One number for the file itself, whatever its names.
  std::uint64_t id() const { return (device << 48) ^ inode; }
};

// One name in a directory, and what kind of file it is when the listing tells it (a real file
// system may not, and a symbolic link's kind is the link's).
struct DirectoryEntry {
  std::string name;
  NameFacts::Kind kind = NameFacts::Kind::kOther;
  bool kind_known = false;
};

// How a name is opened: the open(2) flags the programs use.
struct OpenRequest {
  enum class Access { kRead, kWrite, kReadWrite };
  Access access = Access::kRead;
  bool create = false;        // make the file when the name is missing (O_CREAT)
  bool exclusive = false;     // with `create`: fail with EEXIST when the name exists (O_EXCL)
  bool truncate = false;      // empty the file (O_TRUNC)
  bool append = false;        // every write goes to the end as it is then (O_APPEND)
  bool no_follow = false;     // a symbolic link at the name itself fails with ELOOP (O_NOFOLLOW)
  bool non_blocking = false;  // an open of a pipe or a device does not wait (O_NONBLOCK)
  std::uint32_t mode = 0666;  // a new file's permission bits, narrowed by the umask
};

// One open file description, with its byte-range locks: those of two descriptions exclude each
// other, even in one process, and closing (destroying) one releases only its own.
class OpenFile {
 public:
  // Destroying the description closes it, as Close does without telling how it went.
  virtual ~OpenFile() = default;

  // Closes the description, releasing its locks; the error is what the last writes met (a
  // network file system tells of a lost write only here).
  virtual int Close() { return 0; }

  // Reads up to `size` bytes at `offset`: `*got` may be less only at the end of the file.
  virtual int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes `size` bytes at `offset` (at the end, for a description opened to append);
  // `*written` tells how many were written before a failure, or before the system stopped
  // taking more without saying why.
  virtual int WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                      std::size_t* written) = 0;
  // Cuts or grows the file to `size` bytes.
  virtual int Truncate(std::uint64_t size) = 0;
  // Makes the file's data and size survive a power cut (fsync).
  virtual int Sync() = 0;
  // What the open file is (fstat).
  virtual int Facts(NameFacts* facts) const = 0;
  virtual int SetOwner(std::uint32_t user, std::uint32_t group) = 0;
  virtual int SetMode(std::uint32_t mode) = 0;

  // Locks [offset, offset + length) for this description; a `length` of 0 reaches through the
  // end of the file and beyond.  `exclusive` keeps out every other lock, a shared lock only
  // exclusive ones.  EAGAIN when another description holds a lock in the way.  Locking again
  // a region this description holds changes its kind, as the system does.
  virtual int Lock(std::uint64_t offset, std::uint64_t length, bool exclusive) = 0;
  virtual int Unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Whether another description holds a lock that an exclusive lock of the region would meet.
  virtual int TestLock(std::uint64_t offset, std::uint64_t length, bool* held) const = 0;

  // The host descriptor, for the callers that map a file; -1 when the file has none (a file in
  // memory), and the caller then reads it with ReadAt.
  virtual int Descriptor() const { return -1; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, const OpenRequest& request,
                   std::unique_ptr<OpenFile>* file) = 0;
  // stat (`follow_links`) or lstat.
  virtual int Facts(const std::string& path, bool follow_links, NameFacts* facts) = 0;
  // The target of the symbolic link `path`, as it was written.
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  // `path` with every symbolic link on the way resolved (realpath); every name must exist,
  // ENOENT otherwise.
  virtual int ResolveLinks(const std::string& path, std::string* resolved) = 0;
  // Whether this process may write to the file, or for a directory make names in it
  // (access(W_OK), and X_OK for a directory): 0, or the reason it may not.
  virtual int MayWrite(const std::string& path) = 0;

  // Gives the file at `from` the name `to`, replacing what `to` named (rename).
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Gives the file at `from` the further name `to`; EEXIST when `to` exists (link).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // Makes the name `path` a symbolic link to `target` (symlink).
  virtual int MakeSymbolicLink(const std::string& target, const std::string& path) = 0;
  // Removes the name (unlink); a directory is refused.
  virtual int Remove(const std::string& path) = 0;
  virtual int MakeDirectory(const std::string& path, std::uint32_t mode) = 0;
  virtual int RemoveDirectory(const std::string& path) = 0;
  // The names in `directory` (an empty name is the current directory), without "." and "..", in no
  // particular order.
  virtual int List(const std::string& directory, std::vector<DirectoryEntry>* entries) = 0;
  // Makes the names in `directory` survive a power cut (fsync of the directory).
  virtual int SyncDirectory(const std::string& directory) = 0;
  // Sets the file's modification time to now.
  virtual int TouchModified(const std::string& path) = 0;
  // Opens a new file without a name in `directory` (mkstemp and unlink, or O_TMPFILE): scratch
  // space that nothing else can reach and that a crash leaves nowhere.  `*path` is the name it
  // had for a moment, for messages.
  virtual int OpenScratch(const std::string& directory, std::unique_ptr<OpenFile>* file,
                          std::string* path) = 0;
  // The umask new files are narrowed by.
  virtual std::uint32_t CreationMask() = 0;
};

}  // namespace kvot
