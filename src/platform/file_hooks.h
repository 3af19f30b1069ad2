// The hooks through which tests make the file work fail or stop at a chosen step, and the
// observer they watch its changes with.  Without them (the default) every step happens and
// nothing is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/fault_file_system.h"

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
using FileStepHook = std::function<int(FileStep step, const std::string& host_path)>;
void SetFileStepHook(FileStepHook hook);

using FileEventObserver = std::function<void(const FileEvent& event)>;
void SetFileEventObserver(FileEventObserver observer);
// Tells the observer, if there is one, of `event`; for the platform's own operations.
void TellFileEvent(const FileEvent& event);
// The identity FileEvent::file_id gives the file behind an open descriptor, 0 when unknown.
std::uint64_t FileIdOf(int fd);

}  // namespace kvot
