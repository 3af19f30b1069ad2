// Building and saving a JAM message.
#include <algorithm>
#include <limits>

#include "msgbase/jam_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/temp_file.h"

namespace kvot::msg {
namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kControlMark = 1;
constexpr std::uint32_t kInMemoryText = 4000;
constexpr std::size_t kCopyBlock = 4001;
constexpr std::size_t kMaxPidLength = 40;
constexpr std::size_t kMaxMsgIdLength = 100;

// The value of a control line after its name: leading colons and surrounding blanks removed.
std::string ControlValue(std::string_view line, std::size_t name_length, std::size_t max_length) {
  std::string value =
      StripBoth(StripLeading(line.substr(std::min(name_length, line.size())), ':'), ' ');
  if (value.size() > max_length) value.resize(max_length);
  return value;
}

// One piece of a date or time text (characters `start` on, `length` of them), as a number; 0
// when it is missing or does not convert.
std::int32_t Piece(std::string_view text, std::size_t start, std::size_t length) {
  if (start >= text.size()) return 0;
  return StrToLong(text.substr(start, length));
}

std::uint32_t MessageTypeBit(std::uint8_t mail_kind) {
  switch (mail_kind) {
    case kLocalMail:
      return jam::kLocalTypeBit;
    case kEchoMail:
      return jam::kEchoTypeBit;
    case kNetMail:
      return jam::kNetTypeBit;
    default:
      return 0;
  }
}

// Cuts `file` back to `size` bytes.
void CutBack(RecordFile& file, std::uint64_t size) {
  if (file.file().Seek(size) == dos::kOk) file.file().Truncate();
}

}  // namespace

void JamMessageBase::BeginMessage() {
  CloseSpill();
  text_lost_ = false;
  text_lost_failure_ = Status::Ok();
  text_position_ = 0;
  spill_count_ = 0;
  text_window_count_ = 0;
  std::fill(header_.begin(), header_.end(), 0);
  SetHeaderField(jam::MessageHeader::kMsgIdCrc, jam::kNoCrc);
  SetHeaderField(jam::MessageHeader::kReplyCrc, jam::kNoCrc);
  SetHeaderField(jam::MessageHeader::kPasswordCrc, jam::kNoCrc);
  control_subfield_length_ = 0;
  header_offset_ = -1;
  header_bytes_ = 0;
  from_.clear();
  to_.clear();
  subject_.clear();
  dest_ = NetAddress{};
  orig_ = NetAddress{};
  const std::uint32_t now = CurrentDosDateTime(env().clock);
  post_date_ = PackedToDateStr(now);
  post_time_ = PackedToTimeStr(now).substr(0, 5);
}

void JamMessageBase::LoseText(const Status& failure) {
  text_lost_ = true;
  text_lost_failure_ = failure.ok() ? Status::Error(dos::kDiskWriteError) : failure;
  error_ = Failed(text_lost_failure_);
  CloseSpill();
}

void JamMessageBase::CloseSpill() {
  // The spill file has no name any more: closing it is all there is to remove it.
  if (spill_.is_open()) spill_.Close();
}

void JamMessageBase::PutChar(char c) {
  if (c == kCr) {
    SetLastLineWrapped(false);
  } else if (c != kLf) {
    SetLastLineWrapped(true);
  }
  // The text buffer no longer holds a window of the .jdt.
  text_window_count_ = 0;
  if (text_lost_) return;
  if (text_position_ >= std::numeric_limits<std::uint32_t>::max()) {
    LoseText(Status::Ok());  // the text length field has 32 bits
    return;
  }
  std::uint32_t in_memory = static_cast<std::uint32_t>(text_position_ - spill_count_);
  if (in_memory == kInMemoryText) {
    if (spill_count_ == 0) {
      if (const Status created = CreateTemporaryFile(&spill_); !created.ok()) {
        LoseText(created);
        return;
      }
    }
    const Status written = spill_.Write(text_.data(), in_memory);
    error_ = Failed(written);
    if (!written.ok()) {
      LoseText(written);
      return;
    }
    spill_count_ += in_memory;
    in_memory = 0;
  }
  text_[in_memory] = static_cast<std::uint8_t>(c);
  ++text_position_;
}

void JamMessageBase::PutControlLine(std::string_view line) {
  if (!line.empty() && line.front() == kControlMark) line.remove_prefix(1);
  if (line.starts_with("PID")) {
    jam::AppendSubfield(header_, jam::kPidId, ControlValue(line, 3, kMaxPidLength));
  } else if (line.starts_with("MSGID")) {
    const std::string value = ControlValue(line, 5, kMaxMsgIdLength);
    jam::AppendSubfield(header_, jam::kMsgIdId, value);
    SetHeaderField(jam::MessageHeader::kMsgIdCrc, JamStringCrc(value));
  } else if (line.starts_with("INTL") || line.starts_with("TOPT") || line.starts_with("FMPT")) {
    // The addresses travel with their points in the address subfields.
  } else if (line.starts_with("REPLY")) {
    // The value starts after the name and its colon; a line without the blank after the colon
    // keeps its first character.
    const std::string value = ControlValue(line, 5, kMaxMsgIdLength);
    jam::AppendSubfield(header_, jam::kReplyId, value);
    SetHeaderField(jam::MessageHeader::kReplyCrc, JamStringCrc(value));
  } else if (line.starts_with("PATH")) {
    jam::AppendSubfield(header_, jam::kPathId,
                        ControlValue(line, 4, std::numeric_limits<std::size_t>::max()));
  } else {
    jam::AppendSubfield(header_, jam::kUnknownControlLineId, StripBoth(line, ' '));
  }
  control_subfield_length_ = HeaderField(jam::MessageHeader::kSubfieldLength);
}

void JamMessageBase::SetDateWritten() {
  DateTimeFields fields;
  const std::int32_t year = Piece(post_date_, 6, 2);
  fields.month = static_cast<std::uint16_t>(Piece(post_date_, 0, 2));
  fields.day = static_cast<std::uint16_t>(Piece(post_date_, 3, 2));
  fields.year = static_cast<std::uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  fields.hour = static_cast<std::uint16_t>(Piece(post_time_, 0, 2));
  fields.min = static_cast<std::uint16_t>(Piece(post_time_, 3, 2));
  SetHeaderField(jam::MessageHeader::kDateWritten,
                 static_cast<std::uint32_t>(DateTimeFieldsToUnix(fields)));
}

std::uint16_t JamMessageBase::SaveMessage() {
  if (LastLineWrapped()) {
    PutChar(kCr);
    PutChar(kLf);
  }
  text_window_count_ = 0;
  if (text_lost_) {
    // What was refused is gone; a message without it must not be stored.
    CloseSpill();
    return Failed(text_lost_failure_);
  }
  std::copy(std::begin(jam::kSignature), std::end(jam::kSignature), header_.begin());
  SetField(std::span<std::uint8_t>(header_), jam::MessageHeader::kRevision, jam::kRevision);
  SetAttributeBit(MessageTypeBit(mail_kind_), true);
  SetHeaderField(jam::MessageHeader::kDateProcessed,
                 static_cast<std::uint32_t>(DosDateTimeToUnix(CurrentDosDateTime(env().clock))));
  SetDateWritten();

  if (!LockBase()) {
    CloseSpill();
    return error_ == dos::kLockViolation || error_ == 0 ? Failed(dos::kAccessDenied) : error_;
  }
  AppendPoint point;
  std::uint16_t result = CutTornSave(&point);
  if (result == 0) result = AppendMessage(point);
  error_ = result;
  CloseSpill();
  ReleaseSaveLock();
  return result;
}

void JamMessageBase::ReleaseSaveLock() {
  if (lock_count_ <= 0) return;
  // Released even when the save failed: a lock left behind would stop every other node.
  if (--lock_count_ == 0) TryUnlockRange(jhr_, 0, 1);
}

// Under the area lock, at the ends that CutTornSave left.  Text and header first, flushed;
// then the counters, flushed; then the index record, flushed.  When a step fails, everything
// appended is cut off again.  The counters come before the index record, so that a stop never
// leaves a message that readers see but the count of active messages leaves out: a stop
// between them leaves the count one ahead of a message no reader sees, and the next save,
// which cuts that message off, counts again.
std::uint16_t JamMessageBase::AppendMessage(const AppendPoint& point) {
  if (const std::uint16_t refused = PrepareSavedHeader(point); refused != 0) return refused;
  const std::uint32_t header_size =
      jam::kFixedHeaderSize + HeaderField(jam::MessageHeader::kSubfieldLength);
  const std::uint64_t header_offset = FreeHeaderOffset(point, header_size);
  if (header_offset > std::numeric_limits<std::uint32_t>::max())
    return Failed(dos::kDiskWriteError);

  const std::uint32_t active = base_header_.ActiveMessages();
  const std::uint32_t counter = base_header_.ModCounter();
  bool counters_written = false;
  if (const std::uint16_t rc =
          WriteSavedMessage(point, header_offset, header_size, &counters_written);
      rc != 0) {
    UndoAppend(point, active, counter, counters_written);
    return rc;
  }
  index_records_ = static_cast<std::uint32_t>(point.index_records + 1);
  // The two files end with this message now.
  jdt_size_ = point.jdt + static_cast<std::uint64_t>(text_position_);
  jhr_size_ = header_offset + header_size;
  header_offset_ = static_cast<std::int64_t>(header_offset);
  header_bytes_ = header_size;
  return 0;
}

std::uint16_t JamMessageBase::PrepareSavedHeader(const AppendPoint& point) {
  if (point.jdt > std::numeric_limits<std::uint32_t>::max() ||
      point.jhr > std::numeric_limits<std::uint32_t>::max()) {
    return Failed(dos::kDiskWriteError);  // offsets in the index and header have 32 bits
  }
  // Numbers are 32-bit unsigned; a base whose next number would pass them takes no message.
  const std::int64_t number = BaseMessageNumber() + static_cast<std::int64_t>(point.index_records);
  if (number < 1 || number > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return Failed(kNoMessageNumberLeft);
  }
  SetHeaderField(jam::MessageHeader::kTextOffset, static_cast<std::uint32_t>(point.jdt));
  SetHeaderField(jam::MessageHeader::kMessageNumber, static_cast<std::uint32_t>(number));
  SetHeaderField(jam::MessageHeader::kTextLength, static_cast<std::uint32_t>(text_position_));
  // Subfields from an earlier save of the same message are dropped, so a repeated save stores
  // them once.
  SetHeaderField(jam::MessageHeader::kSubfieldLength, control_subfield_length_);
  if (!to_.empty()) jam::AppendSubfield(header_, jam::kRecipientNameId, to_);
  if (!from_.empty()) jam::AppendSubfield(header_, jam::kSenderNameId, from_);
  if (!subject_.empty()) {
    jam::AppendSubfield(header_, IsFileRequest() ? jam::kRequestedFileId : jam::kSubjectId,
                        subject_);
  }
  if (dest_.IsSet()) jam::AppendSubfield(header_, jam::kDestAddressId, FormatAddress(dest_));
  if (orig_.IsSet()) jam::AppendSubfield(header_, jam::kOriginAddressId, FormatAddress(orig_));
  return 0;
}

std::uint64_t JamMessageBase::FreeHeaderOffset(const AppendPoint& point,
                                               std::uint32_t header_size) {
  // A damaged index record that names a place past the end must not come to name this header
  // (it would show as a second copy of the message): the header goes after such a place.
  std::uint64_t header_offset = point.jhr;
  for (std::uint64_t taken : point.taken_offsets) {
    if (taken >= header_offset && taken < header_offset + header_size) header_offset = taken + 1;
  }
  return header_offset;
}

std::uint16_t JamMessageBase::WriteSavedMessage(const AppendPoint& point,
                                                std::uint64_t header_offset,
                                                std::uint32_t header_size, bool* counters_written) {
  std::uint16_t rc = AppendText(point.jdt);
  if (rc == 0) rc = Failed(WriteAt(jhr_, header_offset, header_, header_size));
  if (rc == 0) rc = Failed(jdt_.file().Sync());
  if (rc == 0) rc = Failed(jhr_.file().Sync());
  if (rc == 0) {
    base_header_.SetActiveMessages(base_header_.ActiveMessages() + 1);
    base_header_.SetModCounter(base_header_.ModCounter() + 1);
    *counters_written = true;
    rc = Failed(WriteAt(jhr_, 0, base_header_.bytes(), jam::kBaseHeaderSize));
  }
  if (rc == 0) rc = Failed(jhr_.file().Sync());
  if (rc == 0) {
    jam::IndexRecord record;
    record.Set(jam::IndexRecord::kRecipientCrc, JamStringCrc(to_));
    record.Set(jam::IndexRecord::kHeaderOffset, static_cast<std::uint32_t>(header_offset));
    rc = Failed(WriteAt(jdx_, point.index_records * jam::kIndexRecordSize, record.bytes(), 1));
  }
  if (rc == 0) rc = Failed(jdx_.file().Sync());
  return rc;
}

void JamMessageBase::UndoAppend(const AppendPoint& point, std::uint32_t active,
                                std::uint32_t counter, bool counters_written) {
  // No index record may point at a header that is not there, nor text stay without one; the
  // index record goes first, so that a stop while cutting back leaves no message half gone.
  CutBack(jdx_, point.index_records * jam::kIndexRecordSize);
  CutBack(jdt_, point.jdt);
  CutBack(jhr_, point.jhr);
  base_header_.SetActiveMessages(active);
  base_header_.SetModCounter(counter);
  if (counters_written) {
    // Best effort: the save has failed already, and says so.
    static_cast<void>(WriteAt(jhr_, 0, base_header_.bytes(), jam::kBaseHeaderSize));
  }
  for (RecordFile* file : {&jdx_, &jdt_, &jhr_}) file->file().Sync();
  index_records_ = static_cast<std::uint32_t>(point.index_records);
}

std::uint16_t JamMessageBase::AppendText(std::uint64_t jdt_size) {
  const auto in_memory = static_cast<std::uint32_t>(text_position_ - spill_count_);
  if (spill_count_ == 0) {
    if (in_memory == 0) return 0;
    return Failed(WriteAt(jdt_, jdt_size, text_, in_memory));
  }
  if (const Status written = spill_.Write(text_.data(), in_memory); !written.ok()) {
    return Failed(written);
  }
  spill_.Seek(0);
  jdt_.file().Seek(jdt_size);
  for (;;) {
    std::size_t got = 0;
    if (const Status read = spill_.Read(text_.data(), kCopyBlock, &got); !read.ok()) {
      return Failed(read);
    }
    if (got == 0) return 0;
    if (IoResult rc = WriteRecords(jdt_, text_, static_cast<std::uint32_t>(got)); !rc.ok()) {
      return Failed(rc);
    }
  }
}

}  // namespace kvot::msg
