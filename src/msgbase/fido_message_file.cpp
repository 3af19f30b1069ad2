#include "msgbase/fido_message_file.h"

#include <utility>

#include "msgbase/fido_directory.h"
#include "msgbase/msg_support.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot::msg {
namespace {

std::string MessagePath(std::string_view directory, std::int32_t number) {
  return std::string(directory) + FidoMessageFileName(static_cast<std::uint16_t>(number));
}

// The store without links: "N.msg" created exclusively, written in one piece, flushed.  A file
// that could not be written whole is removed again.
Status StoreByExclusiveCreate(FileSystem& files, std::string_view directory, std::int32_t first,
                              std::span<const std::uint8_t> bytes, std::int32_t* number) {
  File file(files);
  Status status = Status::Error(dos::kFileExists);
  std::int32_t candidate = first;
  for (; candidate <= kMaxFidoMessageNumber; ++candidate) {
    status = file.CreateExclusive(MessagePath(directory, candidate));
    if (status != dos::kFileExists) break;
  }
  if (!status.ok()) return status;
  const std::string created = MessagePath(directory, candidate);
  status = file.Write(bytes.data(), bytes.size());
  if (status.ok()) status = file.Sync();
  Status closed = file.Close();
  if (status.ok()) status = std::move(closed);
  if (status.ok()) status = SyncDirectoryOf(files, created);
  if (!status.ok()) {
    DeleteFile(files, created);
    return status;
  }
  *number = candidate;
  return Status();
}

}  // namespace

Status StoreNewMessageFile(FileSystem& files, std::string_view directory, std::int32_t first,
                           std::span<const std::uint8_t> bytes, std::int32_t* number) {
  *number = 0;
  if (first < 1) first = 1;
  if (first > kMaxFidoMessageNumber) return Status::Error(dos::kFileExists);

  File temporary(files);
  std::string temporary_path;
  Status status = temporary.CreateUnique(directory, kFidoTemporaryPrefix, kFidoTemporaryExtension,
                                         &temporary_path);
  if (!status.ok()) return status;
  // Held while the file is in use, so that another save does not take it for a leftover.
  temporary.LockRegion(0, kThroughEndOfFile);
  status = temporary.Write(bytes.data(), bytes.size());
  if (status.ok()) status = temporary.Sync();

  bool links = true;
  std::int32_t candidate = first;
  if (status.ok()) {
    for (; candidate <= kMaxFidoMessageNumber; ++candidate) {
      status = LinkFile(files, temporary_path, MessagePath(directory, candidate));
      if (status != dos::kFileExists) break;
    }
    if (status == dos::kInvalidFunction) links = false;
  }
  if (status.ok()) {
    status = SyncDirectoryOf(files, temporary_path);
    // Once the name is on disk the message is stored; the temporary name is only in the way, and
    // what a stop or a power cut leaves of it the next save removes.
    if (status.ok()) {
      *number = candidate;
      temporary.Close();
      DeleteFile(files, temporary_path);
      return Status();
    }
    DeleteFile(files, MessagePath(directory, candidate));
  }
  temporary.Close();
  DeleteFile(files, temporary_path);
  if (!links) return StoreByExclusiveCreate(files, directory, first, bytes, number);
  return status;
}

void RemoveStoppedSaves(FileSystem& files, std::string_view directory,
                        const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = std::string(directory) + name;
    File leftover(files);
    if (leftover.OpenExisting(path, kReadWriteDenyNone, Links::kRefused) != dos::kOk) continue;
    // A save still writing it holds its lock.
    if (leftover.LockRegion(0, kThroughEndOfFile) != dos::kOk) continue;
    DeleteFile(files, path);
  }
}

}  // namespace kvot::msg
