// Files shared with DOS programs: open modes, byte access, DOS byte-range locks.
//
// A `File` owns one open file description of the FileSystem it was made with (the host's, or
// one a test hands in).  Every step returns a Status: ok, or the DOS error with the file as
// named and as mapped and the system's reason.
//
// Byte-range locks are Linux open-file-description locks (F_OFD_SETLK).  Like DOS locks they
// belong to the open handle: two handles of the same process exclude each other, and closing one
// handle leaves the locks of another handle of the same file alone.  The one exception is a file
// that this process may only read (no write permission, a read-only file system): Linux gives
// its handles shared locks only, which keep out every handle that locks for writing but not each
// other.  Traditional fcntl locks belong to the process instead: they do not exclude a second
// handle of the same process and all of them are dropped when any descriptor of the file is
// closed, so they must not be used.
// As on DOS, a region may be unlocked only when this handle locked exactly that region, and a
// lock that overlaps a region the handle already holds is refused.
//
// The services that look at names (platform/file_names.h) and change a directory's names
// (platform/directory_services.h) have headers of their own; this one includes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/directory_services.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot {

// The DOS open mode that every open of an existing file names: access in the low bits (0 read,
// 1 write, 2 read/write) plus sharing (0 compatibility, 16 deny all, 32 deny write, 48 deny
// read, 64 deny none).  Linux has no share-deny modes, so the sharing part is validated but does
// not restrict other opens.
bool IsValidOpenMode(std::uint8_t mode);

// Read and write, compatibility sharing: the mode in which the door, the BBS and both programs
// open the files they share (the configuration, the door's data files, the user files).
inline constexpr std::uint8_t kOpenReadWrite = 2;
// Deny none, read only or read and write: the modes of the message base files, which the BBS
// and the mail programs on every node use at the same time.
inline constexpr std::uint8_t kReadOnlyDenyNone = 64;
inline constexpr std::uint8_t kReadWriteDenyNone = 66;

// A lock length that reaches from the offset to the end of the file and beyond, however long
// the file grows.
inline constexpr std::uint64_t kThroughEndOfFile = ~std::uint64_t{0};

// Who owns a file and how it may be used, as File::Owner tells it.
struct FileOwner {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;   // the permission bits, as chmod takes them
  std::uint64_t links = 0;  // the number of names the file has
  std::uint64_t id = 0;     // the file itself (device and inode)
};

// Whether an open follows a symbolic link at the file's own name; links at the directories on
// the way are always followed.  A link that may not be followed, dangling or not, is refused
// with 5 (with the system's reason, "Too many levels of symbolic links"), and no file is
// created through it.
enum class Links { kFollowed, kRefused };

class File {
 public:
  // A file of `files`, not open yet.
  explicit File(FileSystem& files) : files_(&files) {}
  ~File();
  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The file system the file is in.
  FileSystem& files() const { return *files_; }

  // Opens an existing file (DOS path, mapped) in `mode`; 12 for a mode that IsValidOpenMode
  // refuses.  A handle opened for reading refuses writes with 5.
  Status OpenExisting(std::string_view path, std::uint8_t mode, Links links = Links::kFollowed);
  // Creates the file, or truncates it when it exists, for reading and writing.
  Status Create(std::string_view path, Links links = Links::kFollowed);
  // Opens the file for reading and writing, creating it empty when it does not exist.
  Status OpenOrCreate(std::string_view path, Links links = Links::kFollowed);
  // Creates a new file; fails with 80 when the name exists (a symbolic link, dangling or not,
  // counts: nothing is created through one).  `mode` is narrowed by the umask, as every new
  // file's is.
  Status CreateExclusive(std::string_view path, std::uint32_t mode = 0666);
  // Opens the file for writing at its end, creating it when it does not exist (`*created`
  // then tells so; it is never emptied).  Every write goes to the end of the file as it is at that
  // moment, so that two programs adding lines to one file at the same time never write over each
  // other's.
  Status OpenToAppend(std::string_view path, bool* created);

  // For the files a program makes in a directory that others may write to (a journal, backups
  // and their temporaries): none of these ever reaches a file through a symbolic link that
  // someone planted at the name.
  //
  // Opens the ordinary file at `path` for reading and writing, without following a link.  A
  // name that is anything else (a symbolic link, a pipe, a device, a file with a second name
  // elsewhere) is refused with 5; so is a directory.
  Status OpenNoFollow(std::string_view path);
  // Creates a new ordinary file at `path` for reading and writing, with exactly the permission
  // bits `mode` (the umask does not narrow them), never through a link: whatever has the name
  // first is removed, and the file is then created exclusively.  `*removed_other` tells whether
  // what was removed was something other than an ordinary file (a symbolic link, above all).  A
  // directory at the name is refused with 5.
  Status CreateNoFollow(std::string_view path, std::uint32_t mode, bool* removed_other);
  // Creates a new file in `directory` (ending with a separator, or "" for the current
  // directory) under a name that did not exist there: `prefix`, four hexadecimal digits and
  // `extension` ("kvot3fa0.tmp"), so that it fits the 8.3 names of DOS programs sharing the
  // directory.  `*path` is `directory` followed by that name.  80 when the names tried were all
  // taken.
  Status CreateUnique(std::string_view directory, std::string_view prefix,
                      std::string_view extension, std::string* path);
  // Opens a new file without a name in `directory` (a host path): scratch space that vanishes
  // when it is closed, a crash included.
  Status CreateScratch(const std::string& directory);
  Status Close();

  bool is_open() const { return open_ != nullptr; }
  // The path as it was given to the open, and as it is on the host.
  const std::string& name() const { return name_; }
  const std::string& host_path() const { return host_path_; }

  // Reads up to `size` bytes at the current position; `*got` is what was read (0 at the end).
  Status Read(void* buffer, std::size_t size, std::size_t* got);
  // Writes all `size` bytes at the current position; a short write is an error.
  Status Write(const void* buffer, std::size_t size);
  Status Seek(std::uint64_t offset);
  Status SeekToEnd();
  std::uint64_t position() const { return position_; }
  Status Size(std::uint64_t* size) const;
  // Cuts the file at the current position.
  Status Truncate();
  // Forces the file's data to disk.
  Status Sync();
  // The file's permission bits (as chmod takes them).
  Status Mode(std::uint32_t* mode) const;
  // Who owns the file, its permission bits, its number of names and its identity (the
  // FileEvent::file_id of the file).
  Status Owner(FileOwner* owner) const;
  // Gives the file the owner, group and permission bits of `owner`; 5 when this process may
  // not (only root may give a file to another user).
  Status SetOwner(const FileOwner& owner);
  // Gives the file exactly the permission bits `mode` (the umask does not narrow them).
  Status SetMode(std::uint32_t mode);
  // Whether the name `path` (not following a link) is this open file, and not another file
  // that took the name since it was opened.
  bool IsAt(std::string_view path) const;

  // One attempt to lock or release a byte region: 0 or 33.  A lock fails with 33 when another
  // handle holds part of the region or when it overlaps a region this handle holds; a release
  // fails with 33 unless this handle locked exactly that region.  A region of length 0 is
  // granted without asking the system; a length of kThroughEndOfFile reaches past any end.
  Status LockRegion(std::uint64_t offset, std::uint64_t length);
  Status UnlockRegion(std::uint64_t offset, std::uint64_t length);
  // Whether another handle holds a lock on part of the region, asked without taking a lock:
  // `*held` is false when LockRegion would be granted as far as other handles go.
  Status TestRegion(std::uint64_t offset, std::uint64_t length, bool* held) const;

 private:
  friend class FileView;
  enum class Access { kRead, kReadWrite };
  // `ordinary_only`: anything but an ordinary file with one name is refused with 5.
  Status OpenHost(std::string_view path, OpenRequest request, Access access,
                  bool ordinary_only = false);

  FileSystem* files_;
  std::unique_ptr<OpenFile> open_;
  bool writable_ = false;
  bool exclusive_locks_ = false;  // false only for a file this process may only read
  std::uint64_t position_ = 0;
  std::string name_;
  std::string host_path_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> locked_regions_;
};

// Writes all of `bytes` to an open descriptor (a terminal, standard output or error), retrying
// when interrupted; stops quietly when the descriptor fails, since there is nowhere left to say
// so.
void WriteToDescriptor(int fd, std::string_view bytes);

// Whether two descriptors are the same open file (a terminal, a pipe): standard output and
// standard error of a program that cron or a terminal started usually are.
bool SameOpenFile(int fd, int other_fd);

}  // namespace kvot
