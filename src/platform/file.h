// Files shared with DOS programs: open modes, byte access, DOS byte-range locks.
//
// A `File` owns one open file description.  Results are DOS error numbers (0 = success).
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A hook through which tests make writes fail (a full disk, a short write).  It is asked before
// every write with the host path, the offset and the size; it returns 0 to let the write happen,
// or a DOS error number, with `*bytes_before_failure` telling how much is written first.
using WriteFaultHook = std::function<int(const std::string& host_path, std::uint64_t offset,
                                         std::size_t size, std::size_t* bytes_before_failure)>;
void SetWriteFaultHook(WriteFaultHook hook);

// A hook through which tests stop a program at a chosen step of its file work (a kill, a full
// disk, a failing cut).  It is asked before every write, cut, flush and delete with the host
// path (for a rename or a link, the new name; for File::CreateUnique, the first name it
// tries); it returns 0 to let the step happen or a DOS error number to fail it.
enum class FileStep { kWrite, kTruncate, kSync, kDelete, kRename, kCreate, kLink };
using FileStepHook = std::function<int(FileStep step, const std::string& host_path)>;
void SetFileStepHook(FileStepHook hook);

// What one change of a file or a name did, told to the file-event observer once it succeeded:
// tests that replay what a power cut can leave record them.  Paths are host paths.
struct FileEvent {
  enum class Kind {
    kCreate,         // `path` was created empty as the file `file_id`
    kWrite,          // `bytes` were written at `offset` of the file `file_id` (opened as `path`)
    kTruncate,       // the file `file_id` was cut (or grown) to `offset` bytes
    kSync,           // the data of the file `file_id` was forced to disk
    kDelete,         // the name `path` was removed
    kRename,         // the file named `path` was given the name `new_path`, replacing it
    kLink,           // the file named `path` was given the further name `new_path`
    kMakeDirectory,  // the directory `path` was created
    kSyncDirectory,  // the names in the directory `path` were forced to disk
  };
  Kind kind = Kind::kWrite;
  std::string path{};
  std::string new_path{};
  std::uint64_t file_id = 0;  // the file itself (device and inode), whatever its names
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes{};  // valid only during the call
};
using FileEventObserver = std::function<void(const FileEvent& event)>;
void SetFileEventObserver(FileEventObserver observer);
// Tells the observer, if there is one, of `event`; for the platform's own operations.
void TellFileEvent(const FileEvent& event);
// The identity FileEvent::file_id gives the file behind an open descriptor, 0 when unknown.
std::uint64_t FileIdOf(int fd);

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
// with 5 (noted with the system's reason, "Too many levels of symbolic links"), and no file is
// created through it.
enum class Links { kFollowed, kRefused };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file (DOS path, mapped) in `mode`; 12 for a mode that IsValidOpenMode
  // refuses.  A handle opened for reading refuses writes with 5.
  int OpenExisting(std::string_view path, std::uint8_t mode, Links links = Links::kFollowed);
  // Creates the file, or truncates it when it exists, for reading and writing.
  int Create(std::string_view path, Links links = Links::kFollowed);
  // Opens the file for reading and writing, creating it empty when it does not exist.
  int OpenOrCreate(std::string_view path, Links links = Links::kFollowed);
  // Creates a new file; fails with 80 when the name exists (a symbolic link, dangling or not,
  // counts: nothing is created through one).  `mode` is narrowed by the umask, as every new
  // file's is.
  int CreateExclusive(std::string_view path, std::uint32_t mode = 0666);
  // Opens the file for writing at its end, creating it when it does not exist (`*created`
  // then tells so; it is never emptied).  Every write goes to the end of the file as it is at that
  // moment, so that two programs adding lines to one file at the same time never write over each
  // other's.
  int OpenToAppend(std::string_view path, bool* created);

  // For the files a program makes in a directory that others may write to (a journal, backups
  // and their temporaries): none of these ever reaches a file through a symbolic link that
  // someone planted at the name.
  //
  // Opens the ordinary file at `path` for reading and writing, without following a link.  A
  // name that is anything else (a symbolic link, a pipe, a device, a file with a second name
  // elsewhere) is refused with 5; so is a directory.
  int OpenNoFollow(std::string_view path);
  // Creates a new ordinary file at `path` for reading and writing, with exactly the permission
  // bits `mode` (the umask does not narrow them), never through a link: whatever has the name
  // first is removed, and the file is then created exclusively.  `*removed_other` tells whether
  // what was removed was something other than an ordinary file (a symbolic link, above all).  A
  // directory at the name is refused with 5.
  int CreateNoFollow(std::string_view path, std::uint32_t mode, bool* removed_other);
  // Creates a new file in `directory` (ending with a separator, or "" for the current
  // directory) under a name that did not exist there: `prefix`, four hexadecimal digits and
  // `extension` ("kvot3fa0.tmp"), so that it fits the 8.3 names of DOS programs sharing the
  // directory.  `*path` is `directory` followed by that name.  80 when the names tried were all
  // taken.
  int CreateUnique(std::string_view directory, std::string_view prefix, std::string_view extension,
                   std::string* path);
  int Close();

  bool is_open() const { return fd_ >= 0; }
  // The path as it was given to the open, and as it is on the host.
  const std::string& name() const { return name_; }
  const std::string& host_path() const { return host_path_; }

  // Reads up to `size` bytes at the current position; `*got` is what was read (0 at the end).
  int Read(void* buffer, std::size_t size, std::size_t* got);
  // Writes all `size` bytes at the current position; a short write is an error.
  int Write(const void* buffer, std::size_t size);
  int Seek(std::uint64_t offset);
  int SeekToEnd();
  std::uint64_t position() const { return position_; }
  int Size(std::uint64_t* size) const;
  // Cuts the file at the current position.
  int Truncate();
  // Forces the file's data to disk.
  int Sync();
  // The file's permission bits (as chmod takes them).
  int Mode(std::uint32_t* mode) const;
  // Who owns the file, its permission bits, its number of names and its identity (the
  // FileEvent::file_id of the file).
  int Owner(FileOwner* owner) const;
  // Gives the file the owner, group and permission bits of `owner`; 5 when this process may
  // not (only root may give a file to another user).
  int SetOwner(const FileOwner& owner);
  // Gives the file exactly the permission bits `mode` (the umask does not narrow them).
  int SetMode(std::uint32_t mode);
  // Whether the name `path` (not following a link) is this open file, and not another file
  // that took the name since it was opened.
  bool IsAt(std::string_view path) const;

  // One attempt to lock or release a byte region: 0 or 33.  A lock fails with 33 when another
  // handle holds part of the region or when it overlaps a region this handle holds; a release
  // fails with 33 unless this handle locked exactly that region.  A region of length 0 is
  // granted without asking the system; a length of kThroughEndOfFile reaches past any end.
  int LockRegion(std::uint64_t offset, std::uint64_t length);
  int UnlockRegion(std::uint64_t offset, std::uint64_t length);
  // Whether another handle holds a lock on part of the region, asked without taking a lock:
  // `*held` is false when LockRegion would be granted as far as other handles go.
  int TestRegion(std::uint64_t offset, std::uint64_t length, bool* held) const;

 private:
  friend class FileView;
  enum class Access { kRead, kReadWrite };
  // `ordinary_only`: anything but an ordinary file with one name is refused with 5.
  int OpenHost(std::string_view path, int flags, Access access, std::uint32_t mode = 0666,
               bool ordinary_only = false);

  int fd_ = -1;
  std::uint64_t file_id_ = 0;  // for the file-event observer only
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

// Directory and name services.  A failure is noted (platform/file_failure.h).
bool FileExists(std::string_view path);  // an ordinary file of that name exists
// What a name is, looked at without following a symbolic link: nothing, an ordinary file with
// no other name, a directory, or anything else (a symbolic link, a pipe, a device, an ordinary
// file that has a second name).
enum class NameKind { kMissing, kOrdinaryFile, kDirectory, kOther };
NameKind KindOfName(std::string_view path);
// Whether the name itself is a symbolic link, dangling or not (a link at a directory on the way
// does not count).
bool IsSymbolicLink(std::string_view path);
bool DirectoryExists(std::string_view path);  // a directory of that name exists
int FileSize(std::string_view path, std::uint64_t* size);
// The permission bits of the file at `path` (a link is followed).
int FileMode(std::string_view path, std::uint32_t* mode);
// The identity (FileOwner::id) of the file `path` names now, a symbolic link followed.
int FileIdOfName(std::string_view path, std::uint64_t* id);
// The host path of the file `path` names, with every symbolic link on the way followed: the
// name to give a file that is to take that file's place.  The file must exist.
int ResolveLinks(std::string_view path, std::string* host_path);
// When the file at `path` was last written, in nanoseconds since 1970, looked at without
// following a symbolic link.
int ModifiedAt(std::string_view path, std::int64_t* nanoseconds);
// Makes the file at `path` last written now, without following a symbolic link.
int MarkModifiedNow(std::string_view path);
// What a name leads to, for a program about to put a file there: the file that reading it
// reaches (a symbolic link followed), and whether the name is in /proc or a link into it, such
// as /dev/stdout, which leads to whatever the program's descriptor is.  A missing name, or one in
// a missing directory, gives `exists` false; a DOS error only for a name that cannot be looked
// at (an unmapped drive, a directory that may not be searched).
struct FileFacts {
  bool exists = false;
  enum class Kind { kRegular, kDirectory, kFifo, kDevice, kSocket, kOther };
  Kind kind = Kind::kRegular;
  std::uint64_t device = 0;  // the file's identity: device and inode
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;   // permission bits
  std::string proc_target;  // the name, or a link's target, in /proc, when there is one
};
int LookAtFile(std::string_view path, FileFacts* facts);

// Removes the name; a symbolic link is removed itself, never what it points to.
int DeleteFile(std::string_view path);
// Gives the file `from` the name `to`, in one step, replacing a file of that name.
int RenameFile(std::string_view from, std::string_view to);
// Gives the file `from` the further name `to` (a hard link), in one step; never replaces
// anything: 80 when `to` exists.  1 (invalid function) on a file system that cannot give a file
// a second name (FAT, some network mounts).
int LinkFile(std::string_view from, std::string_view to);
// Forces the directory that holds `path` to disk, so that a file created or deleted there
// stays created or deleted after a crash.
int SyncDirectoryOf(std::string_view path);
int MakeDirectory(std::string_view path);  // one level
// Whether this process may write the file at `path` (opened for writing), or create it when it
// does not exist; for a directory, whether it may create files in it.  Nothing is opened or
// written.  0, or the DOS error the write or the create would meet, noted as the failure of that
// open or create.  `recreates`: the program creates the file even when it exists (as a log is
// created where it cannot be opened for appending), so that is the step that fails.
int MayWrite(std::string_view path, bool recreates = false);
// Names of the ordinary files in a directory (not hidden: names starting with "." are left out).
int ListFiles(std::string_view directory, std::vector<std::string>* names);
// Every name in a directory, hidden ones and those of any kind of file included, but "." and
// "..".
int ListNames(std::string_view directory, std::vector<std::string>* names);

}  // namespace kvot
