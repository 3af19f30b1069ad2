// The records of the Hudson Message Base files, each held as its raw bytes with accessors at
// named offsets.  Reserved bytes and the tails of string fields survive every read-modify-write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/coding.h"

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

// MSGINFO.BBS: the counters of the whole base.
class HudsonInfo : public FixedRecord<HudsonInfo, 406> {
 public:
  static constexpr NumberField<std::uint16_t> kLowestNumber{0};
  static constexpr NumberField<std::uint16_t> kHighestNumber{2};
  static constexpr NumberField<std::uint16_t> kMessageCount{4};
  static constexpr NumberField<std::uint16_t> kBoardCounts{6};  // board 1 first

  // The record of a new base: LowestNumber 1, everything else 0.
  static HudsonInfo NewBase();

  std::uint16_t LowestNumber() const { return Get(kLowestNumber); }
  void SetLowestNumber(std::uint16_t value) { Set(kLowestNumber, value); }
  std::uint16_t HighestNumber() const { return Get(kHighestNumber); }
  void SetHighestNumber(std::uint16_t value) { Set(kHighestNumber, value); }
  std::uint16_t MessageCount() const { return Get(kMessageCount); }
  void SetMessageCount(std::uint16_t value) { Set(kMessageCount, value); }
  // `board` must be 1 to 200 (IsHudsonBoard).
  std::uint16_t BoardCount(int board) const;
  void SetBoardCount(int board, std::uint16_t value);
};

// MSGHDR.BBS: one header per message.
class HudsonHeader : public FixedRecord<HudsonHeader, 187> {
 public:
  static constexpr NumberField<std::uint16_t> kMsgNumber{0};
  static constexpr NumberField<std::uint16_t> kReplyTo{2};
  static constexpr NumberField<std::uint16_t> kNextReply{4};
  static constexpr NumberField<std::uint16_t> kTimesRead{6};
  static constexpr NumberField<std::uint16_t> kFirstBlock{8};
  static constexpr NumberField<std::uint16_t> kBlockCount{10};
  static constexpr NumberField<std::uint16_t> kDestNet{12};
  static constexpr NumberField<std::uint16_t> kDestNode{14};
  static constexpr NumberField<std::uint16_t> kOrigNet{16};
  static constexpr NumberField<std::uint16_t> kOrigNode{18};
  static constexpr NumberField<std::uint8_t> kDestZone{20};
  static constexpr NumberField<std::uint8_t> kOrigZone{21};
  static constexpr NumberField<std::uint16_t> kCost{22};
  static constexpr NumberField<std::uint8_t> kMsgFlags{24};
  static constexpr NumberField<std::uint8_t> kNetFlags{25};
  static constexpr NumberField<std::uint8_t> kBoard{26};
  static constexpr StringField kPostTime{27, 5};
  static constexpr StringField kPostDate{33, 8};
  static constexpr StringField kToName{42, 35};
  static constexpr StringField kFromName{78, 35};
  static constexpr StringField kSubject{114, 72};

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

  bool MsgFlag(int bit) const { return Bit(kMsgFlags, bit); }
  void SetMsgFlag(int bit, bool on) { SetBit(kMsgFlags, bit, on); }
  bool NetFlag(int bit) const { return Bit(kNetFlags, bit); }
  void SetNetFlag(int bit, bool on) { SetBit(kNetFlags, bit, on); }

  std::uint16_t MsgNumber() const { return Get(kMsgNumber); }
  void SetMsgNumber(std::uint16_t value) { Set(kMsgNumber, value); }
  std::uint16_t FirstBlock() const { return Get(kFirstBlock); }
  void SetFirstBlock(std::uint16_t value) { Set(kFirstBlock, value); }
  std::uint16_t BlockCount() const { return Get(kBlockCount); }
  void SetBlockCount(std::uint16_t value) { Set(kBlockCount, value); }
  std::uint8_t Board() const { return Get(kBoard); }
  void SetBoard(std::uint8_t value) { Set(kBoard, value); }
  std::string ToName() const { return Get(kToName); }
};

// MSGIDX.BBS: one index record per header record, in the same order.
class HudsonIndexRecord : public FixedRecord<HudsonIndexRecord, 3> {
 public:
  static constexpr NumberField<std::uint16_t> kMsgNumber{0};
  static constexpr NumberField<std::uint8_t> kBoard{2};
  // MsgNumber of a deleted message.
  static constexpr std::uint16_t kDeletedNumber = 0xFFFF;

  HudsonIndexRecord() = default;
  HudsonIndexRecord(std::uint16_t msg_number, std::uint8_t board) {
    SetMsgNumber(msg_number);
    SetBoard(board);
  }

  std::uint16_t MsgNumber() const { return Get(kMsgNumber); }
  void SetMsgNumber(std::uint16_t value) { Set(kMsgNumber, value); }
  std::uint8_t Board() const { return Get(kBoard); }
  void SetBoard(std::uint8_t value) { Set(kBoard, value); }
  bool IsDeleted() const { return MsgNumber() == kDeletedNumber; }
};

// MSGTOIDX.BBS: one addressee record (a string[35]) per header record, in the same order.
class HudsonAddressee : public FixedRecord<HudsonAddressee, 36> {
 public:
  static constexpr StringField kText{0, 35};

  // A record holding `text`: the raw ToName field of `header` (tail included) with `text`
  // written over it.
  static HudsonAddressee FromHeader(const HudsonHeader& header, std::string_view text);

  std::string Text() const { return Get(kText); }
  void SetText(std::string_view text) { Set(kText, text); }
};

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
