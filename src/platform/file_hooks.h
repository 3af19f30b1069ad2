// The hooks through which tests make the file work fail or stop at a chosen step, and the
// observer they watch its changes with.  Without them (the default) every step happens and
// nothing is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kvot {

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

}  // namespace kvot
