// The JAM message area: four files that share one base name.  These bytes are shared with other
// programs (BBS, tossers and readers on every node): do not change.  All numbers are
// little-endian, 32-bit fields unsigned.
//
// .jhr base header, bytes 0-1023
//   0  4  signature "JAM" 0           (byte 0 is also the area's lock byte)
//   4  4  date created, seconds since 1970
//   8  4  modification counter         (+1 by every message saved or deleted)
//  12  4  active messages              (+1 by every save, -1 by every deletion)
//  16  4  password CRC                 (0xFFFFFFFF: none)
//  20  4  base message number          (number of the message of the first .jdx record)
//  24  1000 reserved, zero
//
// .jhr message header, from byte 1024 on, appended; a fixed part of 76 bytes and its subfields
//   0  4  signature "JAM" 0            36  4  date written, seconds since 1970
//   4  2  revision 1                   40  4  date received
//   6  2  reserved                     44  4  date processed
//   8  4  subfield length              48  4  message number
//  12  4  times read                   52  4  attribute (bits below)
//  16  4  MSGID CRC (0xFFFFFFFF none)  56  4  attribute 2
//  20  4  REPLY CRC (0xFFFFFFFF none)  60  4  text offset in the .jdt
//  24  4  reply-to                     64  4  text length
//  28  4  first reply                  68  4  password CRC (0xFFFFFFFF)
//  32  4  next reply                   72  4  cost (low 16 bits)
//
// subfield, one after another, never padded
//   0  2  identifier   2  2  identifier high word (0)   4  4  data length N   8  N  data
//   identifiers: 0 origin address text, 1 destination address text, 2 sender, 3 recipient,
//   4 MSGID, 5 REPLY, 6 subject, 7 PID, 9 attached file, 11 requested file,
//   2000 other control line, 2002 PATH
//
// attribute: 00000001 local, 00000004 private, 00000008 received, 00000010 sent,
//   00000020 kill sent, 00000100 crash, 00001000 file request, 00002000 file attach,
//   00010000 receipt request, 00020000 audit request, 00800000 local type,
//   01000000 echomail type, 02000000 netmail type, 80000000 deleted
//
// .jdt the texts, each one run of bytes; lines end with CR; nothing between two texts
//
// .jdx 8-byte records in message-number order; record k is message (base message number + k)
//   0  4  recipient CRC (JamStringCrc; 0xFFFFFFFF for no name)   4  4  header offset in .jhr
//
// .jlr 16-byte records, one per user, in no particular order
//   0  4  user CRC   4  4  user number   8  4  last read   12  4  highest read
#include "msgbase/jam_format.h"

#include <algorithm>

#include "platform/coding.h"

namespace kvot::msg::jam {
namespace {

std::string_view ViewOf(std::span<const std::uint8_t> data, std::size_t max_length) {
  return std::string_view(reinterpret_cast<const char*>(data.data()),
                          std::min(data.size(), max_length));
}

std::string TextOf(std::span<const std::uint8_t> data, std::size_t max_length) {
  const std::size_t length = std::min(data.size(), max_length);
  return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

bool HasSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kSignature);
}

bool AppendSubfield(std::span<std::uint8_t> header, std::uint16_t id, std::string_view data) {
  if (header.size() < kHeaderBufferSize) return false;
  const std::uint32_t length = GetField(header, MessageHeader::kSubfieldLength);
  if (static_cast<std::uint64_t>(length) + kSubfieldHeaderSize + data.size() >= kSubfieldAreaSize) {
    return false;
  }
  std::uint8_t* field = &header[kFixedHeaderSize + length];
  EncodeFixed16(field, id);
  EncodeFixed16(field + 2, 0);
  EncodeFixed32(field + 4, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), field + kSubfieldHeaderSize);
  SetField(header, MessageHeader::kSubfieldLength,
           static_cast<std::uint32_t>(length + kSubfieldHeaderSize + data.size()));
  return true;
}

HeaderTexts ReadHeaderTexts(std::span<const std::uint8_t> area, std::uint32_t subfield_length,
                            std::uint32_t attribute) {
  HeaderTexts texts;
  const NetAddress no_defaults;
  ForEachSubfield(area, subfield_length, [&](std::uint16_t id, std::span<const std::uint8_t> data) {
    switch (id) {
      case kOriginAddressId:
        ParseAddress(ViewOf(data, kMaxAddressTextLength), no_defaults, &texts.orig);
        break;
      case kDestAddressId:
        ParseAddress(ViewOf(data, kMaxAddressTextLength), no_defaults, &texts.dest);
        break;
      case kSenderNameId:
        texts.from = TextOf(data, kMaxNameLength);
        break;
      case kRecipientNameId:
        texts.to = TextOf(data, kMaxNameLength);
        break;
      case kSubjectId:
        texts.subject = TextOf(data, kMaxSubjectLength);
        break;
      case kAttachedFileId:
        if (attribute & kFileAttachBit) texts.subject = TextOf(data, kMaxSubjectLength);
        break;
      case kRequestedFileId:
        if (attribute & kFileRequestBit) texts.subject = TextOf(data, kMaxSubjectLength);
        break;
      default:
        break;
    }
  });
  return texts;
}

}  // namespace kvot::msg::jam
