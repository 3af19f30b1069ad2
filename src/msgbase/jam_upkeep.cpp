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
    error_ = dos::kAccessDenied;
    return;
  }
  std::uint32_t offset = 0;
  if (CurrentHeaderOffset(&offset)) {
    // The buffer may hold another message's header (a search reads headers, BeginMessage
    // clears it): writing that over this message would break its subfield chain.
    if (header_offset_ != static_cast<std::int64_t>(offset)) {
      error_ = dos::kInvalidFunction;
    } else if (jhr_.file().Seek(offset) != dos::kOk ||
               !WriteRecords(jhr_, header_, jam::kFixedHeaderSize)) {
      error_ = LastIoError();
    }
  }
  const std::uint16_t error = error_;
  if (!UnlockBase() && error == 0) error_ = LastIoError();
}

void JamMessageBase::DeleteMessage() {
  error_ = 0;
  if (!SeekFound()) {
    error_ = dos::kInvalidFunction;
    return;
  }
  if (!LockBase()) {
    error_ = dos::kAccessDenied;
    return;
  }
  std::uint32_t offset = 0;
  if (CurrentHeaderOffset(&offset)) {
    // The fixed part is read again under the lock, so that only the deleted bit changes and
    // what another node wrote into the header in the meantime stays.
    std::array<std::uint8_t, jam::kFixedHeaderSize> fixed{};
    std::uint32_t got = 0;
    if (jhr_.file().Seek(offset) != dos::kOk ||
        !ReadRecords(jhr_, fixed, jam::kFixedHeaderSize, &got)) {
      error_ = LastIoError();
    } else if (got != jam::kFixedHeaderSize || !jam::HasSignature(fixed)) {
      error_ = dos::kReadPastEnd;  // not a message header: nothing is written there
    } else if (const std::uint32_t attribute = DecodeFixed32(&fixed[jam::kAttributeOffset]);
               (attribute & jam::kDeletedBit) == 0) {
      EncodeFixed32(&fixed[jam::kAttributeOffset], attribute | jam::kDeletedBit);
      if (jhr_.file().Seek(offset) != dos::kOk ||
          !WriteRecords(jhr_, fixed, jam::kFixedHeaderSize)) {
        error_ = LastIoError();
      } else {
        const std::uint32_t active = BaseHeaderField(jam::kActiveMessagesOffset);
        if (active > 0) SetBaseHeaderField(jam::kActiveMessagesOffset, active - 1);
        SetBaseHeaderField(jam::kModCounterOffset, BaseHeaderField(jam::kModCounterOffset) + 1);
        if (header_offset_ == static_cast<std::int64_t>(offset)) {
          SetAttributeBit(jam::kDeletedBit, true);
        }
      }
    } else if (header_offset_ == static_cast<std::int64_t>(offset)) {
      SetAttributeBit(jam::kDeletedBit, true);
    }
  }
  const std::uint16_t error = error_;
  if (!UnlockBase() && error == 0) error_ = LastIoError();
}

std::uint16_t JamMessageBase::FindLastRead(
    RecordFile& jlr, std::int32_t user, bool* found, std::uint32_t* record_number,
    std::array<std::uint8_t, jam::kLastReadRecordSize>* record) {
  *found = false;
  std::array<std::uint8_t, kLastReadBlockRecords * jam::kLastReadRecordSize> block{};
  std::uint32_t first = 0;
  for (;;) {
    std::uint32_t got = 0;
    if (jlr.Seek(first) != dos::kOk || !ReadRecords(jlr, block, kLastReadBlockRecords, &got)) {
      return LastIoError();
    }
    // Within the first block that holds the user, the last of its records counts.
    for (std::uint32_t i = 0; i < got; ++i) {
      const std::uint8_t* entry = &block[i * jam::kLastReadRecordSize];
      if (DecodeFixed32(entry + jam::kUserNumberOffset) == static_cast<std::uint32_t>(user)) {
        *found = true;
        *record_number = first + i;
        std::copy_n(entry, jam::kLastReadRecordSize, record->begin());
      }
    }
    if (*found || got < kLastReadBlockRecords) return 0;
    first += got;
  }
}

std::int32_t JamMessageBase::GetLastRead(std::int32_t user) {
  error_ = 0;
  RecordFile jlr;
  SetFileMode(kReadOnlyDenyNone);
  if (!OpenExisting(jlr, FileName(".jlr"), jam::kLastReadRecordSize)) {
    error_ = LastIoError();
    return 0;
  }
  bool found = false;
  std::uint32_t record_number = 0;
  std::array<std::uint8_t, jam::kLastReadRecordSize> record{};
  error_ = FindLastRead(jlr, user, &found, &record_number, &record);
  jlr.Close();
  if (error_ != 0 || !found) return 0;
  return static_cast<std::int32_t>(DecodeFixed32(&record[jam::kHighestReadOffset]));
}

void JamMessageBase::SetLastRead(std::int32_t user, std::int32_t value) {
  error_ = 0;
  RecordFile jlr;
  SetFileMode(kReadWriteDenyNone);
  if (!OpenExisting(jlr, FileName(".jlr"), jam::kLastReadRecordSize)) {
    error_ = LastIoError();
    return;
  }
  bool found = false;
  std::uint32_t record_number = 0;
  std::array<std::uint8_t, jam::kLastReadRecordSize> record{};
  error_ = FindLastRead(jlr, user, &found, &record_number, &record);
  if (error_ == 0) {
    if (found) {
      EncodeFixed32(&record[jam::kHighestReadOffset], static_cast<std::uint32_t>(value));
    } else {
      // A new record goes after the last whole one, so a .jlr that ends in part of a record
      // keeps its records in step.
      record.fill(0);
      EncodeFixed32(&record[jam::kUserNumberOffset], static_cast<std::uint32_t>(user));
      EncodeFixed32(&record[jam::kLastReadOffset], static_cast<std::uint32_t>(value));
      EncodeFixed32(&record[jam::kHighestReadOffset], static_cast<std::uint32_t>(value));
      if (int rc = jlr.SizeInRecords(&record_number); rc != dos::kOk) error_ = rc;
    }
  }
  if (error_ == 0 && (jlr.Seek(record_number) != dos::kOk || !WriteRecords(jlr, record, 1))) {
    error_ = LastIoError();
  }
  const int close_rc = jlr.Close();
  if (error_ == 0) error_ = static_cast<std::uint16_t>(close_rc);
}

}  // namespace kvot::msg
