/*
 * Gives the message base layer its file access, on a RecordFile the caller keeps open or on a file
 * named for one call. Opens of existing files, reads and writes go through RetryWhileDenied, which
 * repeats a whole step; the read and write steps begin with a seek, so a repeat starts at the same
 * byte. Lock answers pass through LockWord, and LockRange adds the waiting between attempts. The
 * block routines by name work on a local File and stop at the first step that fails.
 */
#include "msgbase/msg_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <random>

#include "platform/break_key.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

constexpr std::size_t kExtendPiece = 8000;
constexpr int kTempNameAttempts = 100;

// Runs `step` until it gives anything but "access denied", at most kRetryCount times.  Another
// node holding the file only for a moment should not fail the operation.
template <typename Step>
auto RetryWhileDenied(Step step) {
  // This call is the first attempt, so the loop adds at most 149 more to reach kRetryCount. Any
  // result but access denied, another error included, ends it at once.
  auto result = step();
  for (int attempt = 1; attempt < kRetryCount && result == dos::kAccessDenied; ++attempt) {
    result = step();
  }
  return result;
}

Status OpenExistingFile(File& file, std::string_view name, std::uint8_t mode) {
  return RetryWhileDenied([&] { return file.OpenExisting(name, mode, Links::kRefused); });
}

// Opens the file for reading and writing, deny none, creating it when it is missing.  Creation
// never truncates, so a file that another node made in the meantime keeps its bytes.
Status OpenOrCreateFile(File& file, std::string_view name) {
  // A missing file takes the creating open, asked for once; a file already there takes the open
  // that is repeated.
  if (!kvot::FileExists(file.files(), name)) return file.OpenOrCreate(name, Links::kRefused);
  return OpenExistingFile(file, name, kReadWriteDenyNone);
}

Status WriteAt(File& file, std::uint64_t position, const void* data, std::size_t size) {
  return RetryWhileDenied([&] {
    file.Seek(position);
    return file.Write(data, size);
  });
}

// A lock request that DOS answers with "invalid function" (no file-sharing support) counts as
// granted.
std::uint16_t LockWord(const Status& status) {
  return status == dos::kInvalidFunction ? 0 : ErrorWord(status);
}

}  // namespace

IoResult OpenExisting(RecordFile& file, std::string_view name, std::uint16_t record_size,
                      std::uint8_t mode) {
  return IoResult(
      RetryWhileDenied([&] { return file.Open(name, record_size, mode, Links::kRefused); }));
}

IoResult ReadRecords(RecordFile& file, std::span<std::uint8_t> buffer, std::uint32_t count,
                     std::uint32_t* got) {
  *got = 0;
  // The product is formed in 64 bits: 70000 records of 65535 bytes are 4587450000 bytes, which in
  // 32 bits would wrap to 292482704 and could seem to fit.
  if (static_cast<std::uint64_t>(count) * file.record_size() > buffer.size()) {
    return IoResult(dos::kInvalidFunction);
  }
  const std::uint64_t start = file.file().position();
  return IoResult(RetryWhileDenied([&] {
    file.file().Seek(start);
    return file.ReadRecords(buffer.data(), count, got);
  }));
}

IoResult WriteRecords(RecordFile& file, std::span<const std::uint8_t> buffer, std::uint32_t count) {
  if (static_cast<std::uint64_t>(count) * file.record_size() > buffer.size()) {
    return IoResult(dos::kInvalidFunction);
  }
  const std::uint64_t start = file.file().position();
  return IoResult(RetryWhileDenied([&] {
    file.file().Seek(start);
    return file.WriteRecords(buffer.data(), count);
  }));
}

std::uint16_t TryLockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length) {
  return LockWord(file.file().LockRegion(offset, length));
}

std::uint16_t TryUnlockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length) {
  return LockWord(file.file().UnlockRegion(offset, length));
}

std::uint16_t LockRange(Sleeper& sleeper, RecordFile& file, std::uint32_t offset,
                        std::uint32_t length) {
  // Starting as a lock violation lets the loop make its first request. The break flag is looked at
  // only after a refused attempt and its sleep, so one request is made even when the flag was
  // already set.
  std::uint16_t result = dos::kLockViolation;
  for (int remaining = kRetryCount; remaining > 0 && result == dos::kLockViolation; --remaining) {
    result = TryLockRange(file, offset, length);
    if (result != dos::kLockViolation) break;
    sleeper.SleepMilliseconds(kRetryDelay);
    // The break key gives up the waiting at once; the region stays unlocked (33).
    if (BreakRequested()) break;
  }
  return result;
}

void CommitFile(RecordFile& file) { file.file().Sync(); }

bool FileExists(FileSystem& files, std::string_view name) { return kvot::FileExists(files, name); }

std::int32_t FileSizeOf(FileSystem& files, std::string_view name) {
  std::uint64_t size = 0;
  if (kvot::FileSize(files, name, &size) == dos::kOk) {
    // Clamped before the cast: a size of 3000000000 would otherwise come out negative and could be
    // taken for a missing file.
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
  }
  return DirectoryExists(files, name) ? 0 : -1;
}

Status ReadFileBlock(FileSystem& files, std::string_view name, std::span<std::uint8_t> buffer,
                     std::uint32_t position) {
  if (!msg::FileExists(files, name)) return Status::Error(kBlockFileMissing);
  File file(files);
  if (const Status opened = OpenExistingFile(file, name, kReadOnlyDenyNone); !opened.ok()) {
    return opened;
  }
  std::size_t got = 0;
  const Status read = RetryWhileDenied([&] {
    file.Seek(position);
    return file.Read(buffer.data(), buffer.size(), &got);
  });
  if (!read.ok()) return read;
  const Status closed = file.Close();
  // Example: 100 bytes asked for at position 950 of a 1000-byte file give 50, so the last 50 bytes
  // of the buffer become zero. This result takes precedence over an error from the close.
  if (got < buffer.size()) {
    // Bytes the file does not hold are never left as whatever the buffer held before.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
    return Status::Error(dos::kReadPastEnd);
  }
  return closed;
}

Status WriteFileBlock(FileSystem& files, std::string_view name, std::span<const std::uint8_t> data,
                      std::uint32_t position, Flush flush) {
  File file(files);
  if (const Status failed = OpenOrCreateFile(file, name); !failed.ok()) return failed;
  if (!data.empty()) {
    if (const Status failed = WriteAt(file, position, data.data(), data.size()); !failed.ok()) {
      return failed;
    }
  }
  // Done while the file is still open; unlike in CommitFile, a failed flush reaches the caller.
  if (flush == Flush::kToDisk) {
    if (const Status failed = file.Sync(); !failed.ok()) return failed;
  }
  return file.Close();
}

Status ExtendFile(FileSystem& files, std::string_view name, std::uint32_t new_size) {
  static constexpr std::array<std::uint8_t, kExtendPiece> kZeros{};
  File file(files);
  if (const Status failed = OpenOrCreateFile(file, name); !failed.ok()) return failed;
  std::uint64_t size = 0;
  if (const Status failed = file.Size(&size); !failed.ok()) return failed;
  // The test is strict, so a whole last piece is left to the write below: from 0 to 16000 the loop
  // writes once and the other 8000 bytes follow after it. The sum is 64-bit and cannot wrap for a
  // large new_size.
  while (size + kExtendPiece < new_size) {
    if (const Status failed = WriteAt(file, size, kZeros.data(), kExtendPiece); !failed.ok()) {
      return failed;
    }
    size += kExtendPiece;
  }
  if (size < new_size) {
    // At most kExtendPiece once the loop has ended, so kZeros holds enough bytes.
    const auto missing = static_cast<std::size_t>(new_size - size);
    if (const Status failed = WriteAt(file, size, kZeros.data(), missing); !failed.ok())
      return failed;
  }
  return file.Close();
}

std::string FirstSymbolicLink(FileSystem& files, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsSymbolicLink(files, name)) return name;
  }
  return std::string();
}

std::string TempFileName(FileSystem& files, std::string_view directory) {
  const std::string prefix = WithBackslash(directory);
  // Seeded anew on each call, so programs asking at the same time are unlikely to try the same
  // names.
  std::mt19937 generator{std::random_device{}()};
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // Eight hexadecimal digits, a name that DOS programs sharing the directory can read too.
    char name[9];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(generator()));
    const std::string path = prefix + name;
    File file(files);
    const Status created = file.CreateExclusive(path);
    // The exclusive create itself tells whether the name is free. Only a taken name leads to
    // another attempt; other errors end the search.
    if (created == dos::kFileExists) continue;
    if (!created.ok()) return std::string();
    if (file.Close() != dos::kOk || DeleteFile(files, path) != dos::kOk) return std::string();
    return path;
  }
  return std::string();
}

}  // namespace kvot::msg
