/*
 * Checks the byte layout of the Hudson records. Each test pins a record's total size and hands
 * ExpectLayout a table of rows, where a row joins a field's offset and expected bytes with a
 * setter, a getter and the text the getter must give. The offsets and bytes are written out as
 * literals, so a field that moves or changes its byte order fails here even when its setter and
 * getter still agree with each other. The last test also follows the ToName field from a message
 * header into the addressee record, down to the bytes behind the text.
 */
#include "msgbase/hudson_records.h"

#include <gtest/gtest.h>

#include "record_layout.h"

namespace kvot::msg {
namespace {

using kvot::testing::ExpectLayout;
using kvot::testing::FieldLayout;
using kvot::testing::StringLayout;
using kvot::testing::Text;

// Board counts form an array of words indexed from 1: board b sits at 6 + 2 * (b - 1). Board 1
// gives 6 and board 200 gives 404, whose two bytes end at 406, the record size. Testing both ends
// pins the start and the stride of the array.
TEST(HudsonInfoTest, EveryFieldSitsAtItsOffset) {
  using I = HudsonInfo;
  using Row = FieldLayout<I>;
  EXPECT_EQ(I::kSize, 406u);
  ExpectLayout<I>({
      Row{"LowestNumber",
          0,
          {0x34, 0x12},
          [](I& r) { r.SetLowestNumber(0x1234); },
          [](const I& r) { return Text(r.LowestNumber()); },
          "4660"},
      Row{"HighestNumber",
          2,
          {0xFF, 0x00},
          [](I& r) { r.SetHighestNumber(255); },
          [](const I& r) { return Text(r.HighestNumber()); },
          "255"},
      Row{"MessageCount",
          4,
          {0x01, 0x02},
          [](I& r) { r.SetMessageCount(0x0201); },
          [](const I& r) { return Text(r.MessageCount()); },
          "513"},
      Row{"BoardCount 1",
          6,
          {7, 0},
          [](I& r) { r.SetBoardCount(1, 7); },
          [](const I& r) { return Text(r.BoardCount(1)); },
          "7"},
      Row{"BoardCount 200",
          404,
          {0, 1},
          [](I& r) { r.SetBoardCount(200, 256); },
          [](const I& r) { return Text(r.BoardCount(200)); },
          "256"},
  });
}

// The fields follow one another without gaps. A string takes one byte more than its capacity:
// PostTime at 27 with 5 is followed by PostDate at 33, and Subject at 114 with 72 ends at 187, the
// record size.
TEST(HudsonHeaderTest, EveryFieldSitsAtItsOffset) {
  using H = HudsonHeader;
  using Row = FieldLayout<H>;
  EXPECT_EQ(H::kSize, 187u);
  // The words without a setter of their own are set through their fields, as the base sets them.
  const auto word_row = [](const char* field, std::size_t offset, NumberField<std::uint16_t> f) {
    // The two bytes differ, so a swapped order shows, and the top bit is set, so a signed reading
    // would not print 33026.
    return Row{field,
               offset,
               {0x02, 0x81},
               [f](H& r) { r.Set(f, 0x8102); },
               [f](const H& r) { return Text(r.Get(f)); },
               "33026"};
  };
  const auto byte_row = [](const char* field, std::size_t offset, NumberField<std::uint8_t> f) {
    // 0xA5 lies above 127: read as a signed byte it would not print 165.
    return Row{field,
               offset,
               {0xA5},
               [f](H& r) { r.Set(f, 0xA5); },
               [f](const H& r) { return Text(r.Get(f)); },
               "165"};
  };
  const auto string_row = [](const char* field, std::size_t offset, std::size_t capacity,
                             StringField f) {
    // The capacity counts the bytes of text and leaves out the length byte in front of them.
    return StringLayout<H>(
        field, offset, capacity, [f](H& r, const std::string& text) { r.Set(f, text); },
        [f](const H& r) { return r.Get(f); });
  };
  // The rows are kept in a vector because the flag rows are appended to it before the one call to
  // ExpectLayout.
  std::vector<Row> rows = {
      Row{"MsgNumber",
          0,
          {0x39, 0x30},
          [](H& r) { r.SetMsgNumber(12345); },
          [](const H& r) { return Text(r.MsgNumber()); },
          "12345"},
      word_row("ReplyTo", 2, H::kReplyTo),
      word_row("NextReply", 4, H::kNextReply),
      word_row("TimesRead", 6, H::kTimesRead),
      Row{"FirstBlock",
          8,
          {0x00, 0xFF},
          [](H& r) { r.SetFirstBlock(0xFF00); },
          [](const H& r) { return Text(r.FirstBlock()); },
          "65280"},
      Row{"BlockCount",
          10,
          {64, 0},
          [](H& r) { r.SetBlockCount(64); },
          [](const H& r) { return Text(r.BlockCount()); },
          "64"},
      word_row("DestNet", 12, H::kDestNet),
      word_row("DestNode", 14, H::kDestNode),
      word_row("OrigNet", 16, H::kOrigNet),
      word_row("OrigNode", 18, H::kOrigNode),
      byte_row("DestZone", 20, H::kDestZone),
      byte_row("OrigZone", 21, H::kOrigZone),
      word_row("Cost", 22, H::kCost),
      byte_row("MsgFlags", 24, H::kMsgFlags),
      byte_row("NetFlags", 25, H::kNetFlags),
      Row{"Board",
          26,
          {200},
          [](H& r) { r.SetBoard(200); },
          [](const H& r) { return Text(r.Board()); },
          "200"},
      string_row("PostTime", 27, 5, H::kPostTime),
      string_row("PostDate", 33, 8, H::kPostDate),
      StringLayout<H>(
          "ToName", 42, 35, [](H& r, const std::string& text) { r.Set(H::kToName, text); },
          [](const H& r) { return r.ToName(); }),
      string_row("FromName", 78, 35, H::kFromName),
      string_row("Subject", 114, 72, H::kSubject),
  };
  // Each flag bit alone in its byte: MsgFlags at 24, NetFlags at 25.
  const struct {
    const char* name;
    int bit;
    // True for a bit of NetFlags, false for one of MsgFlags.
    bool net;
    // Written as a number instead of taken from the constant under test, so that a renumbered
    // constant fails its row.
    int expected_bit;
  } bits[] = {{"deleted", H::kDeletedBit, false, 0},
              {"unmoved net mail", H::kUnmovedNetMailBit, false, 1},
              {"net mail", H::kNetMailBit, false, 2},
              {"private", H::kPrivateBit, false, 3},
              {"received", H::kReceivedBit, false, 4},
              {"unmoved echo mail", H::kUnmovedEchoMailBit, false, 5},
              {"local", H::kLocalBit, false, 6},
              {"kill-sent", H::kKillSentBit, true, 0},
              {"sent", H::kSentBit, true, 1},
              {"file attach", H::kFileAttachBit, true, 2},
              {"crash", H::kCrashBit, true, 3},
              {"receipt request", H::kReceiptRequestBit, true, 4},
              {"audit request", H::kAuditRequestBit, true, 5},
              {"is receipt", H::kIsReceiptBit, true, 6},
              {"file request", H::kFileRequestBit, true, 7}};
  for (const auto& b : bits) {
    // The lambdas run after the loop, inside ExpectLayout, so they capture a copy of the bit and
    // not the loop's reference.
    const int bit = b.bit;
    // The byte with nothing but this flag in it: crash is bit 3, so its row expects 0x08 at offset
    // 25.
    const auto alone = static_cast<std::uint8_t>(1 << b.expected_bit);
    rows.push_back(b.net ? Row{b.name,
                               25,
                               {alone},
                               [bit](H& r) {
                                 // Clearing the byte first makes the expected value exact whatever
                                 // the record held before; the flag setter is then the one source
                                 // of the bit.
                                 r.Set(H::kNetFlags, 0);
                                 r.SetNetFlag(bit, true);
                               },
                               [bit](const H& r) { return Text(r.NetFlag(bit)); },
                               "1"}
                         : Row{b.name,
                               24,
                               {alone},
                               [bit](H& r) {
                                 // Cleared for the same reason as NetFlags above.
                                 r.Set(H::kMsgFlags, 0);
                                 r.SetMsgFlag(bit, true);
                               },
                               [bit](const H& r) { return Text(r.MsgFlag(bit)); },
                               "1"});
  }
  ExpectLayout<H>(rows);
}

// The number has two rows: one proves that kDeletedNumber is stored as 0xFFFF and read back as
// deleted, the other that an ordinary number keeps its value, 10000 being 0x2710.
TEST(HudsonIndexRecordTest, NumberAndBoard) {
  using X = HudsonIndexRecord;
  using Row = FieldLayout<X>;
  EXPECT_EQ(X::kSize, 3u);
  ExpectLayout<X>({
      Row{"MsgNumber",
          0,
          {0xFF, 0xFF},
          [](X& r) { r.SetMsgNumber(X::kDeletedNumber); },
          [](const X& r) { return Text(r.IsDeleted()); },
          "1"},
      Row{"MsgNumber",
          0,
          {0x10, 0x27},
          [](X& r) { r.SetMsgNumber(10000); },
          [](const X& r) { return Text(r.MsgNumber()); },
          "10000"},
      Row{"Board",
          2,
          {7},
          [](X& r) { r.SetBoard(7); },
          [](const X& r) { return Text(r.Board()); },
          "7"},
  });
}

TEST(HudsonAddresseeTest, TheTextAndTheToNameItIsMadeFrom) {
  using A = HudsonAddressee;
  EXPECT_EQ(A::kSize, 36u);
  ExpectLayout<A>({StringLayout<A>(
      "Text", 0, 35, [](A& r, const std::string& text) { r.SetText(text); },
      [](const A& r) { return r.Text(); })});

  // The record carries the ToName field's tail: bytes 42 to 77 of the header.
  HudsonHeader header;
  // Each byte holds its own offset, so a copied byte tells where it came from. The header's 187
  // bytes fit below 256, so no value occurs twice.
  for (std::size_t i = 0; i < HudsonHeader::kSize; ++i) {
    header.bytes()[i] = static_cast<std::uint8_t>(i);
  }
  // The replacement text has 11 characters: byte 0 becomes the length 11 and bytes 1 to 11 the
  // text. What follows is still the header's, so byte 12 holds 42 + 12 = 54 and byte 35 holds 77.
  const A record = A::FromHeader(header, "* Deleted *");
  EXPECT_EQ(record.Text(), "* Deleted *");
  EXPECT_EQ(record.bytes()[0], 11);
  for (std::size_t i = 12; i < A::kSize; ++i) EXPECT_EQ(record.bytes()[i], 42 + i) << i;
}

}  // namespace
}  // namespace kvot::msg
