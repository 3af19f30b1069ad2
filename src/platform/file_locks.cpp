// The byte-range locks of a File, on open-file-description locks (see platform/file.h for why
// not traditional fcntl locks).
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
  // The end is exclusive: offset 100 with length 10 ends at 110, so a region that starts at 110
  // does not overlap it.
  return length == kThroughEndOfFile ? kThroughEndOfFile : offset + length;
}

// The file system's length of a region: 0 means through the end of the file and beyond.
std::uint64_t SystemLength(std::uint64_t length) {
  return length == kThroughEndOfFile ? 0 : length;
}

}  // namespace

// The regions this File holds are checked first, because the system does not set an open file
// description's locks against each other and would grant the overlap. With 100 to 110 held, a
// request for 5 bytes at 109 is refused here, since 109 < 110 and 100 < 114.
Status File::LockRegion(std::uint64_t offset, std::uint64_t length) {
  if (open_ == nullptr) return Status::Error(dos::kBadHandle);
  for (const auto& [held_offset, held_length] : locked_regions_) {
    const bool overlaps = length > 0 && held_length > 0 &&
                          offset < RegionEnd(held_offset, held_length) &&
                          held_offset < RegionEnd(offset, length);
    if (overlaps) return Status::Error(dos::kLockViolation);
  }
  // A region of length 0 is noted but not passed on, because the system would take 0 as "through
  // the end of the file".
  if (length > 0) {
    const int error_number = open_->Lock(offset, SystemLength(length), exclusive_locks_);
    // Another holder's lock gives a bare lock violation; other errors become a failure that names
    // the file.
    if (error_number == EAGAIN) return Status::Error(dos::kLockViolation);
    if (error_number != 0) {
      return SystemFailure(FileOperation::kLock, name_, host_path_, error_number,
                           IoContext::kOther);
    }
  }
  locked_regions_.emplace_back(offset, length);
  return Status();
}

Status File::UnlockRegion(std::uint64_t offset, std::uint64_t length) {
  if (open_ == nullptr) return Status::Error(dos::kBadHandle);
  auto held =
      std::find(locked_regions_.begin(), locked_regions_.end(), std::make_pair(offset, length));
  // Offset and length must both match a region as it was locked; part of one cannot be released.
  if (held == locked_regions_.end()) return Status::Error(dos::kLockViolation);
  if (length > 0) {
    if (const int error_number = open_->Unlock(offset, SystemLength(length)); error_number != 0) {
      return SystemFailure(FileOperation::kLock, name_, host_path_, error_number,
                           IoContext::kOther);
    }
  }
  // The region is forgotten after the system has released it, so a failed unlock leaves it on the
  // list.
  locked_regions_.erase(held);
  return Status();
}

Status File::TestRegion(std::uint64_t offset, std::uint64_t length, bool* held) const {
  *held = false;
  if (open_ == nullptr) return Status::Error(dos::kBadHandle);
  // An empty region is reported as not held, again without passing on the 0 that would mean the
  // rest of the file.
  if (length == 0) return Status();
  if (const int error_number = open_->TestLock(offset, SystemLength(length), held);
      error_number != 0) {
    return SystemFailure(FileOperation::kLock, name_, host_path_, error_number, IoContext::kOther);
  }
  return Status();
}

}  // namespace kvot
