#include "msgbase/fido_message_file.h"

#include "msgbase/fido_directory.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

std::string MessagePath(std::string_view directory, std::int32_t number) {
  return std::string(directory) + FidoMessageFileName(static_cast<std::uint16_t>(number));
}

// The store without links: "N.msg" created exclusively, written in one piece, flushed.  A file
// that could not be written whole is removed again.
std::uint16_t StoreByExclusiveCreate(std::string_view directory, std::int32_t first,
                                     std::span<const std::uint8_t> bytes, std::int32_t* number) {
  File file;
  int rc = dos::kFileExists;
  std::int32_t candidate = first;
  for (; candidate <= kMaxFidoMessageNumber; ++candidate) {
    rc = file.CreateExclusive(MessagePath(directory, candidate)).dos_error();
    if (rc != dos::kFileExists) break;
  }
  if (rc != dos::kOk) return static_cast<std::uint16_t>(rc);
  const std::string created = MessagePath(directory, candidate);
  rc = file.Write(bytes.data(), bytes.size()).dos_error();
  if (rc == dos::kOk) rc = file.Sync().dos_error();
  const int close_rc = file.Close().dos_error();
  if (rc == dos::kOk) rc = close_rc;
  if (rc == dos::kOk) rc = SyncDirectoryOf(created).dos_error();
  if (rc != dos::kOk) {
    DeleteFile(created);
    return static_cast<std::uint16_t>(rc);
  }
  *number = candidate;
  return 0;
}

}  // namespace

std::uint16_t StoreNewMessageFile(std::string_view directory, std::int32_t first,
                                  std::span<const std::uint8_t> bytes, std::int32_t* number) {
  *number = 0;
  if (first < 1) first = 1;
  if (first > kMaxFidoMessageNumber) return dos::kFileExists;

  File temporary;
  std::string temporary_path;
  int rc =
      temporary
          .CreateUnique(directory, kFidoTemporaryPrefix, kFidoTemporaryExtension, &temporary_path)
          .dos_error();
  if (rc != dos::kOk) return static_cast<std::uint16_t>(rc);
  // Held while the file is in use, so that another save does not take it for a leftover.
  temporary.LockRegion(0, kThroughEndOfFile);
  rc = temporary.Write(bytes.data(), bytes.size()).dos_error();
  if (rc == dos::kOk) rc = temporary.Sync().dos_error();

  bool links = true;
  std::int32_t candidate = first;
  if (rc == dos::kOk) {
    for (; candidate <= kMaxFidoMessageNumber; ++candidate) {
      rc = LinkFile(temporary_path, MessagePath(directory, candidate)).dos_error();
      if (rc != dos::kFileExists) break;
    }
    if (rc == dos::kInvalidFunction) links = false;
  }
  if (rc == dos::kOk) {
    rc = SyncDirectoryOf(temporary_path).dos_error();
    // Once the name is on disk the message is stored; the temporary name is only in the way, and
    // what a stop or a power cut leaves of it the next save removes.
    if (rc == dos::kOk) {
      *number = candidate;
      temporary.Close();
      DeleteFile(temporary_path);
      return 0;
    }
    DeleteFile(MessagePath(directory, candidate));
  }
  temporary.Close();
  DeleteFile(temporary_path);
  if (!links) return StoreByExclusiveCreate(directory, first, bytes, number);
  return static_cast<std::uint16_t>(rc);
}

void RemoveStoppedSaves(std::string_view directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = std::string(directory) + name;
    File leftover;
    if (leftover.OpenExisting(path, kReadWriteDenyNone, Links::kRefused) != dos::kOk) continue;
    // A save still writing it holds its lock.
    if (leftover.LockRegion(0, kThroughEndOfFile) != dos::kOk) continue;
    DeleteFile(path);
  }
}

}  // namespace kvot::msg
