// Reading a JAM area: positioning, headers, text and the search by recipient.  Nothing here
// takes the area lock; other nodes may append while we read, and every read sees what the files
// hold at that moment.  Whatever the bytes say (offsets past the end of a file, subfield lengths
// past the header, a .jdx that ends in part of a record), nothing is read from outside the
// buffers.
#include <algorithm>
#include <limits>

#include "msgbase/jam_base.h"
#include "platform/coding.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

constexpr std::uint32_t kIndexWindowRecords = 500;
constexpr std::size_t kTextWindowBytes = 4001;
constexpr std::int64_t kHeaderIndexLead = 30;
constexpr std::int64_t kFindIndexLead = 10;
constexpr std::int64_t kTextWindowLead = 80;
constexpr std::size_t kMaxSearchNameLength = 35;

// Message numbers are 32 bits unsigned, up to 4294967295; the interface passes them as 32-bit
// values, which this type reads and gives as unsigned.
std::int64_t FromInterface(std::int32_t number) { return static_cast<std::uint32_t>(number); }

std::int32_t ToInterface(std::int64_t number) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

}  // namespace

std::int32_t JamMessageBase::GetPosition() const { return ToInterface(current_number_); }
void JamMessageBase::SetPosition(std::int32_t position) {
  ForgetReadBlocks();
  current_number_ = FromInterface(position);
  if (current_number_ > HighMsgNumber()) RefreshIndexRecords();
}

void JamMessageBase::SeekFrom(std::int32_t number) {
  ForgetReadBlocks();
  current_number_ = FromInterface(number) - 1;
  SeekNext();
}

void JamMessageBase::SeekNext() {
  if (current_number_ > HighMsgNumber()) RefreshIndexRecords();
  if (current_number_ <= HighMsgNumber()) {
    ++current_number_;
    // Past the end last seen: another node may have appended since.
    if (current_number_ > HighMsgNumber()) RefreshIndexRecords();
  }
}

void JamMessageBase::SeekPrevious() {
  if (current_number_ >= BaseMessageNumber()) --current_number_;
}

bool JamMessageBase::SeekFound() const {
  return BaseMessageNumber() <= current_number_ && current_number_ <= HighMsgNumber();
}

bool JamMessageBase::FindToFound() const { return SeekFound(); }

bool JamMessageBase::IndexRecordAt(std::int64_t record, std::int64_t lead,
                                   std::uint32_t* recipient_crc, std::uint32_t* header_offset) {
  const auto in_window = [&] {
    return index_window_start_ <= record && record < index_window_start_ + index_window_count_;
  };
  if (record < 0 || record > std::numeric_limits<std::uint32_t>::max()) {
    error_ = Failed(dos::kReadPastEnd);
    return false;
  }
  if (!in_window()) {
    const std::int64_t start = std::max<std::int64_t>(record - lead, 0);
    std::uint32_t got = 0;
    index_window_start_ = start;
    index_window_count_ = 0;
    const IoResult read = index_block_.Read(jdx_, static_cast<std::uint32_t>(start),
                                            kIndexWindowRecords, index_, &got, IndexBlockStamp());
    if (!read.ok()) {
      error_ = Failed(read);
      return false;
    }
    index_window_count_ = got;
    // A window that ends early ends at the end of the .jdx: that is how long it is now.
    if (got < kIndexWindowRecords) index_records_ = static_cast<std::uint32_t>(start) + got;
    if (!in_window()) {
      error_ = Failed(dos::kReadPastEnd);  // the .jdx got shorter since the number was given
      return false;
    }
  }
  const auto entry = jam::IndexRecord::Decode(std::span(index_).subspan(
      static_cast<std::size_t>(record - index_window_start_) * jam::kIndexRecordSize));
  *recipient_crc = entry.RecipientCrc();
  *header_offset = entry.HeaderOffset();
  return true;
}

bool JamMessageBase::CurrentHeaderOffset(std::uint32_t* header_offset) {
  if (!SeekFound()) {
    error_ = Failed(dos::kInvalidFunction);
    return false;
  }
  std::uint32_t crc = 0;
  return IndexRecordAt(current_number_ - BaseMessageNumber(), kHeaderIndexLead, &crc,
                       header_offset);
}

ReadBlock::Stamp JamMessageBase::IndexBlockStamp() const {
  return {base_header_.ModCounter(), index_records_, 0};
}

ReadBlock::Stamp JamMessageBase::HeaderBlockStamp() const {
  return {base_header_.ModCounter(), index_records_, index_block_.reads()};
}

std::uint16_t JamMessageBase::ReadHeader(std::uint32_t offset) {
  // The buffer beyond the fixed part and the subfields is kept all zero, so that only what the
  // last header (or the one being built) put there needs clearing.
  const std::size_t used = std::min<std::size_t>(
      header_.size(),
      std::max<std::size_t>(
          header_bytes_, jam::kFixedHeaderSize +
                             std::min<std::size_t>(HeaderField(jam::MessageHeader::kSubfieldLength),
                                                   jam::kSubfieldAreaSize)));
  header_offset_ = -1;
  header_bytes_ = 0;
  std::span<const std::uint8_t> bytes;
  const IoResult read =
      header_block_.View(jhr_, offset, jam::kHeaderBufferSize, &bytes, HeaderBlockStamp());
  if (read.code() == ReadBlock::kNoBlock) {
    // No memory for the block: one read of the whole buffer, as it is.
    std::fill(header_.begin(), header_.end(), 0);
    std::uint32_t got = 0;
    if (IoResult direct = ReadAt(jhr_, offset, header_, jam::kHeaderBufferSize, &got);
        !direct.ok()) {
      return Failed(direct);
    }
    if (got < jam::kFixedHeaderSize) {
      std::fill(header_.begin(), header_.end(), 0);
      return Failed(dos::kReadPastEnd);
    }
    header_offset_ = offset;
    header_bytes_ = got;
    return 0;
  }
  if (!read.ok() || bytes.size() < jam::kFixedHeaderSize) {
    std::fill(header_.begin(), header_.begin() + static_cast<std::ptrdiff_t>(used), 0);
    return read.ok() ? dos::kReadPastEnd : Failed(read);
  }
  // Of the bytes read, only the fixed part and the subfields are ever looked at.
  const std::uint32_t subfield_length =
      GetField(bytes.first(jam::kFixedHeaderSize), jam::MessageHeader::kSubfieldLength);
  const std::size_t kept = std::min<std::size_t>(
      bytes.size(),
      jam::kFixedHeaderSize + std::min<std::size_t>(subfield_length, jam::kSubfieldAreaSize));
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), header_.begin());
  if (used > kept) {
    std::fill(header_.begin() + static_cast<std::ptrdiff_t>(kept),
              header_.begin() + static_cast<std::ptrdiff_t>(used), 0);
  }
  header_offset_ = offset;
  header_bytes_ = static_cast<std::uint32_t>(kept);
  return 0;
}

void JamMessageBase::LoadHeader() {
  error_ = 0;
  SetLastLineWrapped(false);
  SetLoadedDamage(MessageDamage::kNone);
  from_.clear();
  to_.clear();
  subject_.clear();
  orig_ = NetAddress{};
  dest_ = NetAddress{};
  if (!SeekFound()) return;
  std::uint32_t offset = 0;
  if (std::uint16_t rc = CurrentHeaderOffset(&offset) ? ReadHeader(offset) : error_; rc != 0) {
    error_ = rc;
    SetLoadedDamage(MessageDamage::kHeader);
  } else if (offset < jam::kBaseHeaderSize || !jam::HasSignature(header_)) {
    // No header of a message (the base header is none): nothing in those bytes can be trusted.
    std::fill(header_.begin(), header_.end(), 0);
    header_offset_ = -1;
    header_bytes_ = 0;
    SetLoadedDamage(MessageDamage::kHeader);
  }
  if (LoadedDamage() == MessageDamage::kHeader) {
    // The number stays the one the index record gives, so that the message can be named.
    SetHeaderField(jam::MessageHeader::kMessageNumber, static_cast<std::uint32_t>(current_number_));
    return;
  }
  const auto subfield_length = HeaderField(jam::MessageHeader::kSubfieldLength);
  // A header whose subfields the end of the .jhr cuts short: what it holds is read, and it is
  // damaged all the same.  The size of the .jhr is asked again only when it seems to be so.
  const std::uint64_t header_end =
      static_cast<std::uint64_t>(offset) + jam::kFixedHeaderSize + subfield_length;
  if (header_end > jhr_size_) jhr_.file().Size(&jhr_size_);
  const bool cut = header_end > jhr_size_;
  const std::uint64_t text_end =
      static_cast<std::uint64_t>(HeaderField(jam::MessageHeader::kTextOffset)) +
      HeaderField(jam::MessageHeader::kTextLength);
  // The size of the .jdt is asked again only when a text seems to reach past it.
  if (text_end > jdt_size_) jdt_.file().Size(&jdt_size_);
  if (cut) {
    SetLoadedDamage(MessageDamage::kHeader);
  } else if (text_end > jdt_size_) {
    SetLoadedDamage(MessageDamage::kText);
  }

  const DateTimeFields written = UnixToDateTimeFields(
      static_cast<std::int32_t>(HeaderField(jam::MessageHeader::kDateWritten)));
  post_date_ = FormatDateTime(written, "MM-DD-YY");
  post_time_ = FormatDateTime(written, "HH:II");
  const jam::HeaderTexts texts = jam::ReadHeaderTexts(
      std::span(header_).subspan(jam::kFixedHeaderSize, header_bytes_ - jam::kFixedHeaderSize),
      subfield_length, HeaderField(jam::MessageHeader::kAttribute));
  from_ = texts.from;
  to_ = texts.to;
  subject_ = texts.subject;
  orig_ = texts.orig;
  dest_ = texts.dest;
}

void JamMessageBase::LoadText() {
  SetLastLineWrapped(false);
  const std::int64_t start = HeaderField(jam::MessageHeader::kTextOffset);
  const std::int64_t length = HeaderField(jam::MessageHeader::kTextLength);
  std::uint64_t jdt_size = 0;
  if (const Status sized = jdt_.file().Size(&jdt_size); !sized.ok()) error_ = Failed(sized);
  // A length that runs past the .jdt (or past what 32-bit offsets reach) ends at its end.
  const std::int64_t stop =
      std::min<std::int64_t>({start + length, static_cast<std::int64_t>(jdt_size),
                              std::int64_t{std::numeric_limits<std::uint32_t>::max()}});
  text_start_ = start;
  text_end_ = std::max(stop, start) - 1;
  text_position_ = start;
}

char JamMessageBase::NextTextChar() {
  const auto in_window = [&] {
    return text_window_start_ <= text_position_ &&
           text_position_ < text_window_start_ + text_window_count_;
  };
  if (!in_window()) {
    const std::int64_t start = std::max<std::int64_t>(text_position_ - kTextWindowLead, 0);
    std::uint32_t got = 0;
    text_window_start_ = start;
    text_window_count_ = 0;
    const IoResult read =
        ReadAt(jdt_, static_cast<std::uint64_t>(start), text_, kTextWindowBytes, &got);
    if (read.ok()) {
      text_window_count_ = got;
    } else {
      error_ = Failed(read);
    }
  }
  char c = 0;
  if (in_window()) {
    c = static_cast<char>(text_[static_cast<std::size_t>(text_position_ - text_window_start_)]);
  }
  ++text_position_;
  return c;
}

bool JamMessageBase::AtTextEnd() const {
  return text_position_ < text_start_ || text_position_ > text_end_;
}

std::int32_t JamMessageBase::GetTextPosition() const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(text_position_));
}

void JamMessageBase::SetTextPosition(std::int32_t position) {
  text_position_ = static_cast<std::uint32_t>(position);
}

void JamMessageBase::FindToFirst(std::string_view name, std::string_view alias) {
  ForgetReadBlocks();
  search_name_ = std::string(name.substr(0, std::min(name.size(), kMaxSearchNameLength)));
  search_alias_ = std::string(alias.substr(0, std::min(alias.size(), kMaxSearchNameLength)));
  search_name_crc_ = JamStringCrc(search_name_);
  search_alias_crc_ = JamStringCrc(search_alias_);
  current_number_ = BaseMessageNumber() - 1;
  FindToNext();
}

bool JamMessageBase::HeaderMatchesSearch() const {
  if (!jam::HasSignature(header_)) return false;  // no header of a message: passed over
  const std::uint32_t attribute = HeaderField(jam::MessageHeader::kAttribute);
  if (attribute & (jam::kReceivedBit | jam::kDeletedBit)) return false;
  const std::string name = UpperStr(search_name_);
  const std::string alias = UpperStr(search_alias_);
  bool match = false;
  jam::ForEachSubfield(
      std::span<const std::uint8_t>(header_).subspan(jam::kFixedHeaderSize,
                                                     header_bytes_ - jam::kFixedHeaderSize),
      HeaderField(jam::MessageHeader::kSubfieldLength),
      [&](std::uint16_t id, std::span<const std::uint8_t> data) {
        if (id != jam::kRecipientNameId) return;
        const std::size_t length = std::min(data.size(), jam::kMaxNameLength);
        const std::string recipient = UpperStr(std::string(data.begin(), data.begin() + length));
        if ((!name.empty() && recipient == name) || (!alias.empty() && recipient == alias)) {
          match = true;
        }
      });
  return match;
}

void JamMessageBase::FindToNext() {
  error_ = 0;
  RefreshIndexRecords();
  const std::int64_t base = BaseMessageNumber();
  const std::int64_t high = HighMsgNumber();
  std::int64_t number = std::max(current_number_ + 1, base);
  for (; number <= high; ++number) {
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
    if (!IndexRecordAt(number - base, kFindIndexLead, &crc, &offset)) {
      number = high + 1;  // the scan cannot go on: report it unfound
      break;
    }
    if (crc != search_name_crc_ && crc != search_alias_crc_) continue;
    const std::uint16_t rc = ReadHeader(offset);
    if (rc == dos::kReadPastEnd) continue;  // a damaged index record: pass the message over
    if (rc != 0) {
      error_ = rc;
      number = high + 1;
      break;
    }
    if (HeaderMatchesSearch()) break;
  }
  current_number_ = number;
}

}  // namespace kvot::msg
