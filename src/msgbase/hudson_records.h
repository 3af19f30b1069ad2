// The records of the Hudson Message Base files, each held as its raw bytes with accessors at
// named offsets.  Reserved bytes and the tails of string fields survive every read-modify-write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvot::msg {

// The names the files are created with; existing files are found in any case.
inline constexpr std::string_view kHudsonInfoFile = "MSGINFO.BBS";
inline constexpr std::string_view kHudsonHeaderFile = "MSGHDR.BBS";
inline constexpr std::string_view kHudsonIndexFile = "MSGIDX.BBS";
inline constexpr std::string_view kHudsonToIndexFile = "MSGTOIDX.BBS";
inline constexpr std::string_view kHudsonTextFile = "MSGTXT.BBS";
inline constexpr std::string_view kHudsonLastReadFile = "LASTREAD.BBS";
inline constexpr std::string_view kHudsonEchoMailList = "ECHOMAIL.BBS";
inline constexpr std::string_view kHudsonNetMailList = "NETMAIL.BBS";

// The boards (message areas) of a Hudson base are numbered 1 to 200.
inline constexpr int kHudsonBoards = 200;
inline bool IsHudsonBoard(int board) { return board >= 1 && board <= kHudsonBoards; }

// One unsigned 16-bit word per board, board 1 at index 0 (last-read records, board highs).
using HudsonBoardWords = std::array<std::uint16_t, kHudsonBoards>;

// A string[capacity] field of a record: its offset and its capacity.
struct HudsonString {
  std::size_t offset;
  std::size_t capacity;
};

// MSGINFO.BBS: the counters of the whole base.
class HudsonInfo {
 public:
  static constexpr std::size_t kSize = 406;
  static constexpr std::size_t kLowestNumberOffset = 0;
  static constexpr std::size_t kHighestNumberOffset = 2;
  static constexpr std::size_t kMessageCountOffset = 4;
  static constexpr std::size_t kBoardCountsOffset = 6;

  // All zero bytes.
  HudsonInfo() { bytes_.fill(0); }
  // The record of a new base: LowestNumber 1, everything else 0.
  static HudsonInfo NewBase();

  std::span<std::uint8_t, kSize> bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

  std::uint16_t LowestNumber() const { return Word(kLowestNumberOffset); }
  void SetLowestNumber(std::uint16_t value) { SetWord(kLowestNumberOffset, value); }
  std::uint16_t HighestNumber() const { return Word(kHighestNumberOffset); }
  void SetHighestNumber(std::uint16_t value) { SetWord(kHighestNumberOffset, value); }
  std::uint16_t MessageCount() const { return Word(kMessageCountOffset); }
  void SetMessageCount(std::uint16_t value) { SetWord(kMessageCountOffset, value); }
  // `board` must be 1 to 200 (IsHudsonBoard).
  std::uint16_t BoardCount(int board) const;
  void SetBoardCount(int board, std::uint16_t value);

  bool operator==(const HudsonInfo&) const = default;

 private:
  std::uint16_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint16_t value);

  std::array<std::uint8_t, kSize> bytes_;
};

// MSGHDR.BBS: one header per message.
class HudsonHeader {
 public:
  static constexpr std::size_t kSize = 187;
  static constexpr std::size_t kMsgNumberOffset = 0;
  static constexpr std::size_t kReplyToOffset = 2;
  static constexpr std::size_t kNextReplyOffset = 4;
  static constexpr std::size_t kTimesReadOffset = 6;
  static constexpr std::size_t kFirstBlockOffset = 8;
  static constexpr std::size_t kBlockCountOffset = 10;
  static constexpr std::size_t kDestNetOffset = 12;
  static constexpr std::size_t kDestNodeOffset = 14;
  static constexpr std::size_t kOrigNetOffset = 16;
  static constexpr std::size_t kOrigNodeOffset = 18;
  static constexpr std::size_t kDestZoneOffset = 20;
  static constexpr std::size_t kOrigZoneOffset = 21;
  static constexpr std::size_t kCostOffset = 22;
  static constexpr std::size_t kMsgFlagsOffset = 24;
  static constexpr std::size_t kNetFlagsOffset = 25;
  static constexpr std::size_t kBoardOffset = 26;
  static constexpr HudsonString kPostTime{27, 5};
  static constexpr HudsonString kPostDate{33, 8};
  static constexpr HudsonString kToName{42, 35};
  static constexpr HudsonString kFromName{78, 35};
  static constexpr HudsonString kSubject{114, 72};

  // Bits of MsgFlags.
  static constexpr int kDeletedBit = 0;
  static constexpr int kUnmovedNetMailBit = 1;
  static constexpr int kNetMailBit = 2;
  static constexpr int kPrivateBit = 3;
  static constexpr int kReceivedBit = 4;
  static constexpr int kUnmovedEchoMailBit = 5;
  static constexpr int kLocalBit = 6;
  // Bits of NetFlags.
  static constexpr int kKillSentBit = 0;
  static constexpr int kSentBit = 1;
  static constexpr int kFileAttachBit = 2;
  static constexpr int kCrashBit = 3;
  static constexpr int kReceiptRequestBit = 4;
  static constexpr int kAuditRequestBit = 5;
  static constexpr int kIsReceiptBit = 6;
  static constexpr int kFileRequestBit = 7;

  // All zero bytes.
  HudsonHeader() { bytes_.fill(0); }

  std::span<std::uint8_t, kSize> bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

  std::uint16_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint16_t value);
  std::uint8_t Byte(std::size_t offset) const { return bytes_[offset]; }
  void SetByte(std::size_t offset, std::uint8_t value) { bytes_[offset] = value; }
  // The text of a string field; a damaged length byte is read as the whole field.
  std::string String(HudsonString field) const;
  // Writes the length byte and the characters, cut to the capacity; the tail is left alone.
  void SetString(HudsonString field, std::string_view text);

  bool MsgFlag(int bit) const { return Bit(kMsgFlagsOffset, bit); }
  void SetMsgFlag(int bit, bool on) { SetBit(kMsgFlagsOffset, bit, on); }
  bool NetFlag(int bit) const { return Bit(kNetFlagsOffset, bit); }
  void SetNetFlag(int bit, bool on) { SetBit(kNetFlagsOffset, bit, on); }

  std::uint16_t MsgNumber() const { return Word(kMsgNumberOffset); }
  void SetMsgNumber(std::uint16_t value) { SetWord(kMsgNumberOffset, value); }
  std::uint16_t FirstBlock() const { return Word(kFirstBlockOffset); }
  void SetFirstBlock(std::uint16_t value) { SetWord(kFirstBlockOffset, value); }
  std::uint16_t BlockCount() const { return Word(kBlockCountOffset); }
  void SetBlockCount(std::uint16_t value) { SetWord(kBlockCountOffset, value); }
  std::uint8_t Board() const { return Byte(kBoardOffset); }
  void SetBoard(std::uint8_t value) { SetByte(kBoardOffset, value); }
  std::string ToName() const { return String(kToName); }

 private:
  bool Bit(std::size_t offset, int bit) const { return (bytes_[offset] >> bit) & 1; }
  void SetBit(std::size_t offset, int bit, bool on);

  std::array<std::uint8_t, kSize> bytes_;
};

// MSGIDX.BBS: one index record per header record, in the same order.
struct HudsonIndexRecord {
  static constexpr std::size_t kSize = 3;
  // MsgNumber of a deleted message.
  static constexpr std::uint16_t kDeletedNumber = 0xFFFF;

  std::uint16_t msg_number = 0;
  std::uint8_t board = 0;

  // `bytes` holds at least kSize bytes.
  static HudsonIndexRecord Decode(const std::uint8_t* bytes);
  std::array<std::uint8_t, kSize> Encode() const;
  bool IsDeleted() const { return msg_number == kDeletedNumber; }
};

// MSGTOIDX.BBS: one addressee record (a string[35]) per header record, in the same order.
inline constexpr std::size_t kHudsonAddresseeSize = 36;
using HudsonAddressee = std::array<std::uint8_t, kHudsonAddresseeSize>;
// The text of an addressee record (`bytes` holds kHudsonAddresseeSize bytes).
std::string AddresseeText(const std::uint8_t* bytes);
// A record holding `text`: the raw ToName field of `header` (tail included) with `text`
// written over it.
HudsonAddressee MakeAddressee(const HudsonHeader& header, std::string_view text);

// MSGTXT.BBS: text blocks of a length byte and 255 text bytes.  A message holds at most
// kHudsonMaxBlocks blocks.
inline constexpr std::size_t kHudsonBlockSize = 256;
inline constexpr std::size_t kHudsonBlockText = 255;
inline constexpr std::size_t kHudsonMaxBlocks = 64;

// LASTREAD.BBS: one record of 200 words per user.
inline constexpr std::size_t kHudsonLastReadSize = 400;

// ECHOMAIL.BBS and NETMAIL.BBS: 16-bit MSGHDR.BBS record numbers.
inline constexpr std::size_t kHudsonMailListEntrySize = 2;

}  // namespace kvot::msg
