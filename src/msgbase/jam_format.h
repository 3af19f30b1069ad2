// The JAM message area on disk: field offsets of its four files (the layout is written down in
// jam_format.cpp), and the walk over the subfields that follow a message header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/fido_address.h"
#include "platform/coding.h"

namespace kvot::msg::jam {

// The signature that starts the base header and every message header.
inline constexpr std::uint8_t kSignature[4] = {'J', 'A', 'M', 0};

// The base header: bytes 0-1023 of the .jhr, starting with the signature.
class BaseHeader : public FixedRecord<BaseHeader, 1024> {
 public:
  static constexpr NumberField<std::uint32_t> kDateCreated{4};
  static constexpr NumberField<std::uint32_t> kModCounter{8};
  static constexpr NumberField<std::uint32_t> kActiveMessages{12};
  static constexpr NumberField<std::uint32_t> kPasswordCrc{16};
  static constexpr NumberField<std::uint32_t> kBaseMessageNumber{20};

  std::uint32_t ModCounter() const { return Get(kModCounter); }
  void SetModCounter(std::uint32_t value) { Set(kModCounter, value); }
  std::uint32_t ActiveMessages() const { return Get(kActiveMessages); }
  void SetActiveMessages(std::uint32_t value) { Set(kActiveMessages, value); }
  std::uint32_t BaseMessageNumber() const { return Get(kBaseMessageNumber); }
};
inline constexpr std::size_t kBaseHeaderSize = BaseHeader::kSize;

// The fixed part of a message header, starting with the signature; its subfields follow it.
class MessageHeader : public FixedRecord<MessageHeader, 76> {
 public:
  static constexpr NumberField<std::uint16_t> kRevision{4};
  static constexpr NumberField<std::uint32_t> kSubfieldLength{8};
  static constexpr NumberField<std::uint32_t> kTimesRead{12};
  static constexpr NumberField<std::uint32_t> kMsgIdCrc{16};
  static constexpr NumberField<std::uint32_t> kReplyCrc{20};
  static constexpr NumberField<std::uint32_t> kReplyTo{24};
  static constexpr NumberField<std::uint32_t> kFirstReply{28};
  static constexpr NumberField<std::uint32_t> kNextReply{32};
  static constexpr NumberField<std::uint32_t> kDateWritten{36};
  static constexpr NumberField<std::uint32_t> kDateReceived{40};
  static constexpr NumberField<std::uint32_t> kDateProcessed{44};
  static constexpr NumberField<std::uint32_t> kMessageNumber{48};
  static constexpr NumberField<std::uint32_t> kAttribute{52};
  static constexpr NumberField<std::uint32_t> kAttribute2{56};
  static constexpr NumberField<std::uint32_t> kTextOffset{60};
  static constexpr NumberField<std::uint32_t> kTextLength{64};
  static constexpr NumberField<std::uint32_t> kPasswordCrc{68};
  static constexpr NumberField<std::uint32_t> kCost{72};
};
inline constexpr std::size_t kFixedHeaderSize = MessageHeader::kSize;
inline constexpr std::size_t kSubfieldAreaSize = 4000;
inline constexpr std::size_t kHeaderBufferSize = kFixedHeaderSize + kSubfieldAreaSize;

inline constexpr std::uint16_t kRevision = 1;
inline constexpr std::uint32_t kNoCrc = 0xFFFFFFFF;

// Subfield: identifier (low word, high word), data length, data.
inline constexpr std::size_t kSubfieldHeaderSize = 8;
inline constexpr std::uint16_t kOriginAddressId = 0;
inline constexpr std::uint16_t kDestAddressId = 1;
inline constexpr std::uint16_t kSenderNameId = 2;
inline constexpr std::uint16_t kRecipientNameId = 3;
inline constexpr std::uint16_t kMsgIdId = 4;
inline constexpr std::uint16_t kReplyId = 5;
inline constexpr std::uint16_t kSubjectId = 6;
inline constexpr std::uint16_t kPidId = 7;
inline constexpr std::uint16_t kAttachedFileId = 9;
inline constexpr std::uint16_t kRequestedFileId = 11;
inline constexpr std::uint16_t kUnknownControlLineId = 2000;
inline constexpr std::uint16_t kPathId = 2002;

// A .jdx record.
class IndexRecord : public FixedRecord<IndexRecord, 8> {
 public:
  static constexpr NumberField<std::uint32_t> kRecipientCrc{0};
  static constexpr NumberField<std::uint32_t> kHeaderOffset{4};

  std::uint32_t RecipientCrc() const { return Get(kRecipientCrc); }
  std::uint32_t HeaderOffset() const { return Get(kHeaderOffset); }
};
inline constexpr std::size_t kIndexRecordSize = IndexRecord::kSize;

// A .jlr record.
class LastReadRecord : public FixedRecord<LastReadRecord, 16> {
 public:
  static constexpr NumberField<std::uint32_t> kUserCrc{0};
  static constexpr NumberField<std::uint32_t> kUserNumber{4};
  static constexpr NumberField<std::uint32_t> kLastRead{8};
  static constexpr NumberField<std::uint32_t> kHighestRead{12};
};
inline constexpr std::size_t kLastReadRecordSize = LastReadRecord::kSize;

// Attribute bits.
inline constexpr std::uint32_t kLocalBit = 0x00000001;
inline constexpr std::uint32_t kPrivateBit = 0x00000004;
inline constexpr std::uint32_t kReceivedBit = 0x00000008;
inline constexpr std::uint32_t kSentBit = 0x00000010;
inline constexpr std::uint32_t kKillSentBit = 0x00000020;
inline constexpr std::uint32_t kCrashBit = 0x00000100;
inline constexpr std::uint32_t kFileRequestBit = 0x00001000;
inline constexpr std::uint32_t kFileAttachBit = 0x00002000;
inline constexpr std::uint32_t kReceiptRequestBit = 0x00010000;
inline constexpr std::uint32_t kAuditRequestBit = 0x00020000;
inline constexpr std::uint32_t kLocalTypeBit = 0x00800000;
inline constexpr std::uint32_t kEchoTypeBit = 0x01000000;
inline constexpr std::uint32_t kNetTypeBit = 0x02000000;
inline constexpr std::uint32_t kDeletedBit = 0x80000000;

// Field sizes of what a reader keeps.
inline constexpr std::size_t kMaxNameLength = 65;
inline constexpr std::size_t kMaxSubjectLength = 100;
inline constexpr std::size_t kMaxAddressTextLength = 128;

// True when the four bytes at `bytes` are the JAM signature.
bool HasSignature(std::span<const std::uint8_t> bytes);

// Appends a subfield to the header in `header` (fixed part followed by the subfield area) and
// raises its subfield length, when the subfields then still take fewer than 4000 bytes; false
// (nothing changed) otherwise.
bool AppendSubfield(std::span<std::uint8_t> header, std::uint16_t id, std::string_view data);

// Calls `visit(id, data)` (data a span of bytes) for each subfield in `area`, the subfield bytes at
// hand after a fixed part whose subfield length is `subfield_length`.  Only subfields that start,
// with their 8-byte head, inside the first min(subfield_length, area.size(), 4000) bytes are
// visited, and their data is cut at that limit; a data length that runs past it never reads beyond
// `area`.
// A template, since a listing walks the subfields of every header.
template <typename Visitor>
void ForEachSubfield(std::span<const std::uint8_t> area, std::uint32_t subfield_length,
                     Visitor&& visit) {
  const std::uint64_t limit =
      std::min<std::uint64_t>({subfield_length, area.size(), kSubfieldAreaSize});
  std::uint64_t position = 0;
  while (position + kSubfieldHeaderSize <= limit) {
    const std::uint16_t id = DecodeFixed16(&area[position]);
    const std::uint32_t length = DecodeFixed32(&area[position + 4]);
    const std::uint64_t data_start = position + kSubfieldHeaderSize;
    const std::uint64_t data_size = std::min<std::uint64_t>(length, limit - data_start);
    visit(id, area.subspan(data_start, data_size));
    position = data_start + length;
  }
}

// What a reader takes from the subfields: names, subject and addresses, each cut to its field
// (65, 65 and 100 characters; at most 128 characters of an address text are parsed, with an
// all-zero default, and a parse failure is ignored).  The subject comes from subfield 6, from
// 9 while the file-attach bit is set in `attribute`, and from 11 while the file-request bit is.
struct HeaderTexts {
  std::string from;
  std::string to;
  std::string subject;
  NetAddress orig;
  NetAddress dest;
};
HeaderTexts ReadHeaderTexts(std::span<const std::uint8_t> area, std::uint32_t subfield_length,
                            std::uint32_t attribute);

}  // namespace kvot::msg::jam
