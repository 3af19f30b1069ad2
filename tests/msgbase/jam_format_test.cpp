/*
 * Checks the byte layout of the fixed JAM records: the area's base header, the fixed part of a
 * message header, the index record and the last-read record. Most rows come from NumberRow, which
 * sets and reads a 32-bit field through its field constant; the rows written out by hand cover
 * named accessors, the one 16-bit field and values with a meaning of their own. ExpectLayout runs
 * the rows of each record against literal offsets and bytes.
 */
#include "msgbase/jam_format.h"

#include <gtest/gtest.h>

#include "record_layout.h"

namespace kvot::msg::jam {
namespace {

using kvot::testing::ExpectLayout;
using kvot::testing::FieldLayout;
using kvot::testing::Text;

// A row for a 32-bit field set and read through its field, as the area object does.
template <class Record>
FieldLayout<Record> NumberRow(const char* name, std::size_t offset,
                              NumberField<std::uint32_t> field) {
  // Four different bytes show any swap in their order, and the set top bit shows a signed reading:
  // 0x81020304 must print as 2164392708 and not as a negative number.
  return FieldLayout<Record>{name,
                             offset,
                             {0x04, 0x03, 0x02, 0x81},
                             [field](Record& r) { r.Set(field, 0x81020304); },
                             [field](const Record& r) { return Text(r.Get(field)); },
                             "2164392708"};
}

// Some fields have two rows: NumberRow goes through the field constant, the later row through the
// named accessors, which must reach the same offset. BaseMessageNumber is set through its constant
// there and read through its accessor.
TEST(JamBaseHeaderTest, EveryFieldSitsAtItsOffset) {
  using B = BaseHeader;
  EXPECT_EQ(B::kSize, 1024u);
  ExpectLayout<B>({
      NumberRow<B>("DateCreated", 4, B::kDateCreated),
      NumberRow<B>("ModCounter", 8, B::kModCounter),
      NumberRow<B>("ActiveMessages", 12, B::kActiveMessages),
      NumberRow<B>("PasswordCrc", 16, B::kPasswordCrc),
      NumberRow<B>("BaseMessageNumber", 20, B::kBaseMessageNumber),
      FieldLayout<B>{"ModCounter",
                     8,
                     {9, 0, 0, 0},
                     [](B& r) { r.SetModCounter(9); },
                     [](const B& r) { return Text(r.ModCounter()); },
                     "9"},
      FieldLayout<B>{"ActiveMessages",
                     12,
                     {0, 1, 0, 0},
                     [](B& r) { r.SetActiveMessages(256); },
                     [](const B& r) { return Text(r.ActiveMessages()); },
                     "256"},
      FieldLayout<B>{"BaseMessageNumber",
                     20,
                     {1, 0, 0, 0},
                     [](B& r) { r.Set(B::kBaseMessageNumber, 1); },
                     [](const B& r) { return Text(r.BaseMessageNumber()); },
                     "1"},
  });
}

// Revision is a 16-bit field at 4 and the next row starts at 8, so bytes 6 and 7 have no row. From
// SubfieldLength on the fields are 4 bytes each, up to Cost at 72, which ends at 76, the record
// size.
TEST(JamMessageHeaderTest, EveryFieldOfTheFixedPartSitsAtItsOffset) {
  using M = MessageHeader;
  EXPECT_EQ(M::kSize, 76u);
  ExpectLayout<M>({
      FieldLayout<M>{"Revision",
                     4,
                     {1, 0},
                     [](M& r) { r.Set(M::kRevision, kRevision); },
                     [](const M& r) { return Text(r.Get(M::kRevision)); },
                     "1"},
      NumberRow<M>("SubfieldLength", 8, M::kSubfieldLength),
      NumberRow<M>("TimesRead", 12, M::kTimesRead),
      NumberRow<M>("MsgIdCrc", 16, M::kMsgIdCrc),
      NumberRow<M>("ReplyCrc", 20, M::kReplyCrc),
      NumberRow<M>("ReplyTo", 24, M::kReplyTo),
      NumberRow<M>("FirstReply", 28, M::kFirstReply),
      NumberRow<M>("NextReply", 32, M::kNextReply),
      NumberRow<M>("DateWritten", 36, M::kDateWritten),
      NumberRow<M>("DateReceived", 40, M::kDateReceived),
      NumberRow<M>("DateProcessed", 44, M::kDateProcessed),
      NumberRow<M>("MessageNumber", 48, M::kMessageNumber),
      NumberRow<M>("Attribute", 52, M::kAttribute),
      NumberRow<M>("Attribute2", 56, M::kAttribute2),
      NumberRow<M>("TextOffset", 60, M::kTextOffset),
      NumberRow<M>("TextLength", 64, M::kTextLength),
      NumberRow<M>("PasswordCrc", 68, M::kPasswordCrc),
      NumberRow<M>("Cost", 72, M::kCost),
  });
}

// The index record is two 32-bit fields and the last-read record four, which gives the sizes 8 and
// 16. The extra index rows use kNoCrc, which must read back as 4294967295 and not as -1, and
// offset 1024, where the first message header starts right behind the base header.
TEST(JamIndexAndLastReadTest, EveryFieldSitsAtItsOffset) {
  EXPECT_EQ(IndexRecord::kSize, 8u);
  ExpectLayout<IndexRecord>({
      NumberRow<IndexRecord>("RecipientCrc", 0, IndexRecord::kRecipientCrc),
      NumberRow<IndexRecord>("HeaderOffset", 4, IndexRecord::kHeaderOffset),
      FieldLayout<IndexRecord>{"RecipientCrc",
                               0,
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               [](IndexRecord& r) { r.Set(IndexRecord::kRecipientCrc, kNoCrc); },
                               [](const IndexRecord& r) { return Text(r.RecipientCrc()); },
                               "4294967295"},
      FieldLayout<IndexRecord>{"HeaderOffset",
                               4,
                               {0x00, 0x04, 0x00, 0x00},
                               [](IndexRecord& r) { r.Set(IndexRecord::kHeaderOffset, 1024); },
                               [](const IndexRecord& r) { return Text(r.HeaderOffset()); },
                               "1024"},
  });
  EXPECT_EQ(LastReadRecord::kSize, 16u);
  // Four fields at steps of 4 fill the 16 bytes.
  ExpectLayout<LastReadRecord>({
      NumberRow<LastReadRecord>("UserCrc", 0, LastReadRecord::kUserCrc),
      NumberRow<LastReadRecord>("UserNumber", 4, LastReadRecord::kUserNumber),
      NumberRow<LastReadRecord>("LastRead", 8, LastReadRecord::kLastRead),
      NumberRow<LastReadRecord>("HighestRead", 12, LastReadRecord::kHighestRead),
  });
}

}  // namespace
}  // namespace kvot::msg::jam
