// Changing a JAM area in place: header rewrite, deletion and the last-read records.
#include <algorithm>

#include "msgbase/jam_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

constexpr std::uint32_t kLastReadBlockRecords = 100;

}  // namespace

void JamMessageBase::RewriteHeader() {
  error_ = 0;
  if (!LockBase()) {
    error_ = Failed(dos::kAccessDenied);
    return;
  }
  std::uint32_t offset = 0;
  if (CurrentHeaderOffset(&offset)) {
    // The buffer may hold another message's header (a search reads headers, BeginMessage
    // clears it): writing that over this message would break its subfield chain.
    if (header_offset_ != static_cast<std::int64_t>(offset)) {
      error_ = Failed(dos::kInvalidFunction);
    } else {
      error_ = Failed(WriteAt(jhr_, offset, header_, jam::kFixedHeaderSize));
      header_block_.Forget();  // it may hold the header as it was
    }
  }
  // A base header that cannot be written back leaves its error.
  UnlockBase();
}

void JamMessageBase::DeleteMessage() {
  error_ = 0;
  if (!SeekFound()) {
    error_ = Failed(dos::kInvalidFunction);
    return;
  }
  if (!LockBase()) {
    error_ = Failed(dos::kAccessDenied);
    return;
  }
  std::uint32_t offset = 0;
  if (CurrentHeaderOffset(&offset)) {
    // The fixed part is read again under the lock, so that only the deleted bit changes and
    // what another node wrote into the header in the meantime stays.
    jam::MessageHeader fixed;
    std::uint32_t got = 0;
    if (const IoResult read = ReadAt(jhr_, offset, fixed.bytes(), jam::kFixedHeaderSize, &got);
        !read.ok()) {
      error_ = Failed(read);
    } else if (got != jam::kFixedHeaderSize || !jam::HasSignature(fixed.bytes())) {
      error_ = Failed(dos::kReadPastEnd);  // not a message header: nothing is written there
    } else if (const std::uint32_t attribute = fixed.Get(jam::MessageHeader::kAttribute);
               (attribute & jam::kDeletedBit) == 0) {
      fixed.Set(jam::MessageHeader::kAttribute, attribute | jam::kDeletedBit);
      header_block_.Forget();  // it may hold the header as it was
      if (const IoResult written = WriteAt(jhr_, offset, fixed.bytes(), jam::kFixedHeaderSize);
          !written.ok()) {
        error_ = Failed(written);
      } else {
        const std::uint32_t active = base_header_.ActiveMessages();
        if (active > 0) base_header_.SetActiveMessages(active - 1);
        base_header_.SetModCounter(base_header_.ModCounter() + 1);
        if (header_offset_ == static_cast<std::int64_t>(offset)) {
          SetAttributeBit(jam::kDeletedBit, true);
        }
      }
    } else if (header_offset_ == static_cast<std::int64_t>(offset)) {
      SetAttributeBit(jam::kDeletedBit, true);
    }
  }
  // A base header that cannot be written back leaves its error.
  UnlockBase();
}

std::uint16_t JamMessageBase::FindLastRead(RecordFile& jlr, std::int32_t user, bool* found,
                                           std::uint32_t* record_number,
                                           jam::LastReadRecord* record) {
  *found = false;
  std::array<std::uint8_t, kLastReadBlockRecords * jam::kLastReadRecordSize> block{};
  std::uint32_t first = 0;
  for (;;) {
    std::uint32_t got = 0;
    if (IoResult read = ReadAt(jlr, std::uint64_t{first} * jam::kLastReadRecordSize, block,
                               kLastReadBlockRecords, &got);
        !read.ok()) {
      return Failed(read);
    }
    // Within the first block that holds the user, the last of its records counts.
    for (std::uint32_t i = 0; i < got; ++i) {
      const auto entry =
          jam::LastReadRecord::Decode(std::span(block).subspan(i * jam::kLastReadRecordSize));
      if (entry.Get(jam::LastReadRecord::kUserNumber) == static_cast<std::uint32_t>(user)) {
        *found = true;
        *record_number = first + i;
        *record = entry;
      }
    }
    if (*found || got < kLastReadBlockRecords) return 0;
    first += got;
  }
}

std::int32_t JamMessageBase::GetLastRead(std::int32_t user) {
  RecordFile jlr(files());
  error_ = Failed(OpenExisting(jlr, FileName(".jlr"), jam::kLastReadRecordSize, kReadOnlyDenyNone));
  if (error_ != 0) return 0;
  bool found = false;
  std::uint32_t record_number = 0;
  jam::LastReadRecord record;
  error_ = FindLastRead(jlr, user, &found, &record_number, &record);
  jlr.Close();
  if (error_ != 0 || !found) return 0;
  return static_cast<std::int32_t>(record.Get(jam::LastReadRecord::kHighestRead));
}

void JamMessageBase::SetLastRead(std::int32_t user, std::int32_t value) {
  RecordFile jlr(files());
  error_ =
      Failed(OpenExisting(jlr, FileName(".jlr"), jam::kLastReadRecordSize, kReadWriteDenyNone));
  if (error_ != 0) return;
  bool found = false;
  std::uint32_t record_number = 0;
  jam::LastReadRecord record;
  error_ = FindLastRead(jlr, user, &found, &record_number, &record);
  if (error_ == 0) {
    if (found) {
      record.Set(jam::LastReadRecord::kHighestRead, static_cast<std::uint32_t>(value));
    } else {
      // A new record goes after the last whole one, so a .jlr that ends in part of a record
      // keeps its records in step.
      record = jam::LastReadRecord();
      record.Set(jam::LastReadRecord::kUserNumber, static_cast<std::uint32_t>(user));
      record.Set(jam::LastReadRecord::kLastRead, static_cast<std::uint32_t>(value));
      record.Set(jam::LastReadRecord::kHighestRead, static_cast<std::uint32_t>(value));
      error_ = Failed(jlr.SizeInRecords(&record_number));
    }
  }
  if (error_ == 0) {
    error_ = Failed(
        WriteAt(jlr, std::uint64_t{record_number} * jam::kLastReadRecordSize, record.bytes(), 1));
  }
  const Status closed = jlr.Close();
  if (error_ == 0) error_ = Failed(closed);
}

}  // namespace kvot::msg
