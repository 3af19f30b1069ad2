// The Hudson Message Base: one directory, five shared files for up to 200 boards, the per-user
// last-read file and the export lists.  All numbers little-endian; a string[N] is a length byte
// and N character positions.  Existing files are found without regard to case; new ones are
// created with the upper-case names below.
// These bytes are shared with other programs: do not change.
//
// MSGINFO.BBS, one record of 406 bytes (HudsonInfo):
//   offset size field
//      0    2  LowestNumber      lowest message number; 1 in a new base
//      2    2  HighestNumber     highest message number given so far; 0 in a new base
//      4    2  MessageCount      number of messages
//      6  400  BoardCounts       200 unsigned words, board 1 first
//    406    1  (lock byte)       writers lock this one byte beyond the record; it is not stored
//
// MSGHDR.BBS, 187 bytes per message, in order of saving (HudsonHeader):
//      0    2  MsgNumber
//      2    2  ReplyTo           number of the message answered, 0 = none
//      4    2  NextReply         next message of the reply chain
//      6    2  TimesRead         never changed here
//      8    2  FirstBlock        record number (from 0) of the first text block in MSGTXT.BBS
//     10    2  BlockCount        number of text blocks
//     12    2  DestNet
//     14    2  DestNode
//     16    2  OrigNet
//     18    2  OrigNode
//     20    1  DestZone          low byte only
//     21    1  OrigZone          low byte only
//     22    2  Cost
//     24    1  MsgFlags          bit 0 deleted, 1 unmoved outgoing net mail, 2 net mail,
//                                3 private, 4 received, 5 unmoved outgoing echo mail, 6 local
//     25    1  NetFlags          bit 0 kill-sent, 1 sent, 2 file attach, 3 crash, 4 receipt
//                                request, 5 audit request, 6 is receipt, 7 file request
//     26    1  Board             1-200
//     27    6  PostTime          string[5]  "HH:MM"
//     33    9  PostDate          string[8]  "MM-DD-YY"
//     42   36  ToName            string[35]
//     78   36  FromName          string[35]
//    114   73  Subject           string[72]
//
// MSGIDX.BBS, 3 bytes per header record, same order:
//      0    2  MsgNumber         FFFFh = deleted
//      2    1  Board
//
// MSGTOIDX.BBS, 36 bytes per header record, same order: string[35], the header's ToName, or
// "* Deleted *" / "* Received *" once a message is deleted or received.
//
// MSGTXT.BBS, 256 bytes per block: offset 0 the number of text bytes used (0-255), offsets
// 1-255 the text.  A message is BlockCount consecutive blocks from FirstBlock; every block but
// the last holds 255 bytes.
//
// LASTREAD.BBS, 400 bytes per user (record r at byte r x 400): 200 unsigned words, the
// last-read message number of boards 1 to 200.
//
// ECHOMAIL.BBS, NETMAIL.BBS: unsigned words, each the MSGHDR.BBS record number (from 0) of a
// message waiting for export.
#include "msgbase/hudson_records.h"

#include <algorithm>
#include <cassert>

namespace kvot::msg {

HudsonInfo HudsonInfo::NewBase() {
  HudsonInfo info;
  info.SetLowestNumber(1);
  return info;
}

std::uint16_t HudsonInfo::BoardCount(int board) const {
  assert(IsHudsonBoard(board));
  return Get(Element(kBoardCounts, static_cast<std::size_t>(board - 1)));
}

void HudsonInfo::SetBoardCount(int board, std::uint16_t value) {
  assert(IsHudsonBoard(board));
  Set(Element(kBoardCounts, static_cast<std::size_t>(board - 1)), value);
}

HudsonAddressee HudsonAddressee::FromHeader(const HudsonHeader& header, std::string_view text) {
  HudsonAddressee record = Decode(header.bytes().subspan(HudsonHeader::kToName.offset, kSize));
  record.SetText(text);
  return record;
}

}  // namespace kvot::msg
