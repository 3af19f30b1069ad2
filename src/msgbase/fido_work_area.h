// The working storage of FidoMessageBase and the offsets into its message buffer, shared by the
// type's .cpp files.  The message layout is drawn at the top of fido_base.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "msgbase/fido_address.h"
#include "msgbase/fido_base.h"
#include "msgbase/fido_directory.h"

namespace kvot::msg {
namespace fido {

inline constexpr std::int32_t kFromOffset = 0;
inline constexpr std::int32_t kFromSize = 36;
inline constexpr std::int32_t kToOffset = 36;
inline constexpr std::int32_t kToSize = 36;
inline constexpr std::int32_t kSubjectOffset = 72;
inline constexpr std::int32_t kSubjectSize = 72;
inline constexpr std::int32_t kDateTextOffset = 144;
inline constexpr std::int32_t kDateTextSize = 20;
inline constexpr std::int32_t kTimeTextOffset = 155;
inline constexpr std::int32_t kTimesReadOffset = 164;
inline constexpr std::int32_t kDestNodeOffset = 166;
inline constexpr std::int32_t kOrigNodeOffset = 168;
inline constexpr std::int32_t kCostOffset = 170;
inline constexpr std::int32_t kOrigNetOffset = 172;
inline constexpr std::int32_t kDestNetOffset = 174;
inline constexpr std::int32_t kDateWrittenOffset = 176;
inline constexpr std::int32_t kDateArrivedOffset = 180;
inline constexpr std::int32_t kReplyToOffset = 184;
inline constexpr std::int32_t kAttributeOffset = 186;
inline constexpr std::int32_t kNextReplyOffset = 188;

// Attribute bits.
inline constexpr std::uint16_t kPrivate = 0x0001;
inline constexpr std::uint16_t kCrash = 0x0002;
inline constexpr std::uint16_t kReceived = 0x0004;
inline constexpr std::uint16_t kSent = 0x0008;
inline constexpr std::uint16_t kFileAttach = 0x0010;
inline constexpr std::uint16_t kKillSent = 0x0080;
inline constexpr std::uint16_t kLocal = 0x0100;
inline constexpr std::uint16_t kFileRequest = 0x0800;
inline constexpr std::uint16_t kReceiptRequest = 0x1000;
inline constexpr std::uint16_t kIsReceipt = 0x2000;
inline constexpr std::uint16_t kAuditRequest = 0x4000;

// Text bytes.
inline constexpr char kControlLead = 1;
inline constexpr char kLineFeed = 10;
inline constexpr char kReturn = 13;

// Longest name kept for a search, as long as the recipient field's text.
inline constexpr std::size_t kSearchNameLength = 35;

}  // namespace fido

struct FidoMessageBase::WorkArea {
  WorkArea();

  // Header at index 0, text from kTextStart.
  std::array<std::uint8_t, kBufferSize> buffer{};
  // Buffer index of the next byte to write or read.
  std::int32_t text_position = kTextStart;
  // Bytes of the buffer that hold the loaded message; after LoadHeader the text ends here.
  std::int32_t byte_count = 0;
  bool at_text_end = false;
  std::uint16_t load_error = 0;
  std::uint16_t delete_error = 0;
  std::uint16_t rewrite_error = 0;
  // With its separator, or empty for the current directory.
  std::string directory;
  NetAddress dest;
  NetAddress orig;
  std::uint16_t default_zone = 1;
  std::string post_date;
  std::string post_time;
  std::int32_t current_number = 0;
  // Upper case.
  std::string find_name;
  std::string find_alias;
  // The directory-search record: the last listing of the directory that a seek, a search or a
  // walk made.  Its names are where a message's file is looked for first, so that a walk over
  // the directory finds each file by the name it has, whatever its case, without looking the
  // name up again; a file that is no longer there under that name is looked for anew.
  FidoListing listing;
};

}  // namespace kvot::msg
