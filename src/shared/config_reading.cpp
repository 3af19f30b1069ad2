#include "shared/config_reading.h"

#include <utility>

#include "platform/dos_error.h"
#include "platform/record_file.h"

namespace kvot {
namespace {

// Read only: the handle's lock is still one the door's lock excludes.
constexpr std::uint8_t kOpenRead = 0;

}  // namespace

ConfigReading ReadConfiguration(FileSystem& files, std::string_view path, const LockRetry& retry) {
  ConfigReading reading;
  RecordFile file(files);
  if (Status opened = file.Open(path, ConfigRecord::kSize, kOpenRead); !opened.ok()) {
    reading.failure = std::move(opened);
    return reading;
  }
  if (!LockRecords(file, 1, 1, retry)) {
    reading.outcome = ConfigReading::Outcome::kLockTimeout;
    return reading;
  }
  // The size once the lock is granted: the editor may have been saving while this waited.
  Status read = file.file().Size(&reading.size);
  ConfigRecord record;
  if (read.ok() && reading.size >= ConfigRecord::kSize) {
    read = file.ReadExact(record.bytes().data(), 1);
  }
  const bool unlocked = UnlockRecords(file, 1, 1);
  file.Close();
  if (!read.ok()) {
    reading.outcome = ConfigReading::Outcome::kCannotRead;
    reading.failure = std::move(read);
  } else if (!unlocked) {
    reading.outcome = ConfigReading::Outcome::kLockTimeout;
  } else if (reading.size < ConfigRecord::kSize) {
    reading.outcome = ConfigReading::Outcome::kShort;
  } else {
    reading.outcome = ConfigReading::Outcome::kRead;
    reading.record = record;
  }
  return reading;
}

}  // namespace kvot
