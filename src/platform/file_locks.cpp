// The byte-range locks of a File, on open-file-description locks (see platform/file.h for why
// not traditional fcntl locks).
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_internal.h"

namespace kvot {
namespace {

// The end of a locked region; kThroughEndOfFile reaches past every offset.
std::uint64_t RegionEnd(std::uint64_t offset, std::uint64_t length) {
  return length == kThroughEndOfFile ? kThroughEndOfFile : offset + length;
}

// The flock length of a region: 0 means through the end of the file and beyond.
off_t FlockLength(std::uint64_t length) {
  return length == kThroughEndOfFile ? 0 : static_cast<off_t>(length);
}

// An open-file-description lock request of `type` over a region.
struct flock RegionRequest(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = FlockLength(length);
  lock.l_pid = 0;
  return lock;
}

}  // namespace

Status File::LockRegion(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return Status::Error(dos::kBadHandle);
  for (const auto& [held_offset, held_length] : locked_regions_) {
    const bool overlaps = length > 0 && held_length > 0 &&
                          offset < RegionEnd(held_offset, held_length) &&
                          held_offset < RegionEnd(offset, length);
    if (overlaps) return Status::Error(dos::kLockViolation);
  }
  if (length > 0) {
    struct flock lock = RegionRequest(exclusive_locks_ ? F_WRLCK : F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) return Status::Error(dos::kLockViolation);
      return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
    }
  }
  locked_regions_.emplace_back(offset, length);
  return Status();
}

Status File::UnlockRegion(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return Status::Error(dos::kBadHandle);
  auto held =
      std::find(locked_regions_.begin(), locked_regions_.end(), std::make_pair(offset, length));
  if (held == locked_regions_.end()) return Status::Error(dos::kLockViolation);
  if (length > 0) {
    struct flock lock = RegionRequest(F_UNLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
    }
  }
  locked_regions_.erase(held);
  return Status();
}

Status File::TestRegion(std::uint64_t offset, std::uint64_t length, bool* held) const {
  *held = false;
  if (fd_ < 0) return Status::Error(dos::kBadHandle);
  if (length == 0) return Status();
  struct flock lock = RegionRequest(F_WRLCK, offset, length);
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) {
    return SystemFailure(FileOperation::kLock, name_, host_path_, errno, IoContext::kOther);
  }
  *held = lock.l_type != F_UNLCK;
  return Status();
}

}  // namespace kvot
