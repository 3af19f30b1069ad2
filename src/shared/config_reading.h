// Reading KVOT.CFG for a look at it, by the programs that never write it (the poll viewer,
// the editor's --print and --check): opened for reading, locked as the door and both programs
// lock it (start 1, count 1), the record read, the lock released and the file closed again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"

namespace kvot {

struct ConfigReading {
  enum class Outcome {
    kRead,         // `record` holds the file's first 811 bytes
    kCannotOpen,   // `failure` tells why
    kShort,        // the file holds fewer bytes than a record (`size`; 0 for an empty file)
    kLockTimeout,  // the lock was refused on every attempt, or its release failed
    kCannotRead,   // `failure` tells why
  };
  Outcome outcome = Outcome::kCannotOpen;
  Status failure;          // the step that failed, for kCannotOpen and kCannotRead
  std::uint64_t size = 0;  // the file's size in bytes, once it was opened
  ConfigRecord record;
};

// Reads the configuration at `path` (a DOS path, mapped) under its lock, retried as `retry`
// says.  Nothing is written; a file this process may only read will do.
ConfigReading ReadConfiguration(FileSystem& files, std::string_view path, const LockRetry& retry);

}  // namespace kvot
