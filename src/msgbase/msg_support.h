// Message support routines: file access that tolerates other programs using the same files at
// the same time, byte-range locks with bounded retries, commits, whole-file routines by name,
// and (through the two headers below) the path, string, date and time routines.
//
// The message base files are shared with the BBS and mail programs on every node.  So files are
// opened deny-none (64 read only, 66 read and write), an open, read or write that meets "access
// denied" (5) is repeated up to kRetryCount times without a pause, and a region lock that meets
// "lock violation" (33) is repeated up to kRetryCount times, kRetryDelay milliseconds apart,
// through the sleeper the caller hands in.  "Invalid function" (1), which DOS gives for a lock
// request when no file-sharing support is loaded, counts as success.
//
// No file of a message base is opened or created through a symbolic link at its own name: a
// link planted there could make a posting overwrite any file its target names, or create one
// where the link points.  Every open here refuses such a link with 5 (access denied); a
// directory on the way that is a link is the sysop's choice and is followed.
//
// Every routine returns the DOS or run-time result of the step that failed (0 = success); the
// file routines return it as an IoResult, the routines by file name as its Status, which names
// the file and the reason.  Nothing is kept between calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/msg_date_time.h"
#include "msgbase/msg_strings.h"
#include "platform/clock.h"
#include "platform/record_file.h"
#include "platform/status.h"

namespace kvot::msg {

inline constexpr std::uint16_t kRetryCount = 150;
inline constexpr std::uint16_t kRetryDelay = 100;  // milliseconds between two lock attempts

// ReadFileBlock: the named file does not exist.
inline constexpr std::uint16_t kBlockFileMissing = 8888;

// The 16-bit error word of a failure, as the message bases keep it (LastError and the like) and
// return it: the DOS or run-time I/O error number, 0 for ok.
inline std::uint16_t ErrorWord(const Status& status) {
  return static_cast<std::uint16_t>(status.dos_error());
}

// The result of a file step: ok, or the Status of the step that failed, whose error word
// (code) is the DOS or run-time I/O code.  It does not turn into a bool by itself, so that
// "0 = success" is never read the wrong way round.
class [[nodiscard]] IoResult {
 public:
  IoResult() = default;
  // A failure that names no file: the routine refused the request itself.
  explicit IoResult(int code) : status_(Status::Error(code)) {}
  explicit IoResult(Status status) : status_(std::move(status)) {}

  bool ok() const { return status_.ok(); }
  std::uint16_t code() const { return ErrorWord(status_); }
  const Status& status() const { return status_; }
  bool operator==(const IoResult& other) const { return code() == other.code(); }

 private:
  Status status_;
};

// --- Routines on the caller's record file ---------------------------------------------------

// Opens the existing file `name` with `record_size` in open `mode` (kReadOnlyDenyNone or
// kReadWriteDenyNone of platform/file.h), repeating while the result is 5; a symbolic link at
// the name is refused.
IoResult OpenExisting(RecordFile& file, std::string_view name, std::uint16_t record_size,
                      std::uint8_t mode);

// Reads up to `count` records at the file's position into `buffer`; `*got` is the number of
// whole records read (a short read at the end of the file is not an error).  Repeats while the
// result is 5, each time from the same position.  A `buffer` smaller than `count` records reads
// nothing and gives 1 (invalid function).
IoResult ReadRecords(RecordFile& file, std::span<std::uint8_t> buffer, std::uint32_t count,
                     std::uint32_t* got);

// Writes `count` records from `buffer` at the file's position; a short write is an error.
// Repeats while the result is 5, each time from the same position.  A `buffer` smaller than
// `count` records writes nothing and gives 1 (invalid function).
IoResult WriteRecords(RecordFile& file, std::span<const std::uint8_t> buffer, std::uint32_t count);

// One request to lock (unlock) the byte region on the file's handle: 0, or the DOS error
// (33 when another handle holds part of the region; for an unlock, when this handle did not
// lock exactly that region).  1 becomes 0.
std::uint16_t TryLockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length);
std::uint16_t TryUnlockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length);

// Up to kRetryCount attempts of TryLockRange while it answers 33, waiting kRetryDelay ms after
// each attempt that is refused (about 15 seconds in all); the break key ends the waiting at
// once.  0 on success, else the last DOS result: 33 when the region stayed locked.  Unlocking has
// no retry: use TryUnlockRange once.
std::uint16_t LockRange(Sleeper& sleeper, RecordFile& file, std::uint32_t offset,
                        std::uint32_t length);

// Forces the file's data to disk, so that other nodes see it at once.  Errors are ignored.
void CommitFile(RecordFile& file);

// --- Routines by file name (each opens and closes its own file of `files`) ------------------

// An ordinary file of that name exists (hidden and read-only files count, directories do not).
bool FileExists(FileSystem& files, std::string_view name);

// Size in bytes of the named file (0 for a directory), -1 when nothing of that name exists.
// Sizes beyond the 32-bit range are given as 2147483647.
std::int32_t FileSizeOf(FileSystem& files, std::string_view name);

// Reads buffer.size() bytes from byte `position` of the named file, opened read only, deny
// none.  0 on success; kBlockFileMissing (nothing is opened) when the file does not exist; 100
// (read past end) when the file ends before the buffer is full, with the rest of the buffer set
// to zero; otherwise the DOS error of the failing step.
Status ReadFileBlock(FileSystem& files, std::string_view name, std::span<std::uint8_t> buffer,
                     std::uint32_t position = 0);

// Whether WriteFileBlock forces the data to disk before it closes the file.
enum class Flush { kNo, kToDisk };

// Writes `data` at byte `position` of the named file, opened read and write, deny none, and
// created when it does not exist (so empty `data` on a missing file creates an empty file).
// With Flush::kToDisk the data is on disk when it returns 0 (the name of a new file is not:
// that takes a flush of its directory).  0 or the DOS error of the first failing step.
Status WriteFileBlock(FileSystem& files, std::string_view name, std::span<const std::uint8_t> data,
                      std::uint32_t position = 0, Flush flush = Flush::kNo);

// Appends zero bytes to the named file (created when missing) until it holds `new_size` bytes,
// in pieces of 8000 bytes and one last smaller piece: 100 bytes extended to 20000 are written as
// 8000, 8000 and 3900.  A file already that long is left unchanged.  0 or the DOS error.
Status ExtendFile(FileSystem& files, std::string_view name, std::uint32_t new_size);

// The first of `names` that is a symbolic link at its own name, dangling or not; "" when none
// is.  Nothing is opened.
std::string FirstSymbolicLink(FileSystem& files, const std::vector<std::string>& names);

// The full name of a file that did not exist in `directory` ("" is the current directory): a
// file is created there under a new unique name, closed and deleted again, and its name
// returned.  "" when the directory cannot take a new file.
std::string TempFileName(FileSystem& files, std::string_view directory);

}  // namespace kvot::msg
