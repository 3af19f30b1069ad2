// The Hudson Message Base: reading back what was saved, the walk over a board, the addressee
// scan, rewriting and deleting, last-read records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "hudson_test_support.h"
#include "msgbase/hudson_base.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

using testing::Bytes;
using testing::HudsonDirectory;
using testing::TestMessage;

// All display lines of the loaded text.
std::vector<std::string> TextLines(HudsonMessageBase& base, std::uint16_t width = 79) {
  std::vector<std::string> lines;
  // The limit of 20000 lines ends the loop even if the end of the text is never reported, so a
  // fault shows as a failed comparison and not as a hang.
  for (int guard = 0; guard < 20000 && !base.AtTextEnd(); ++guard) {
    std::string line = base.NextTextLine(width);
    // The last call may reach the end without a line to give. An empty line is dropped only there;
    // one in the middle of the text is kept.
    if (base.AtTextEnd() && line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

class HudsonReadingTest : public ::testing::Test {
 protected:
  // Four messages: 1 on board 7 to Sysop, 2 on board 8 to Sysop, 3 on board 7 to Another
  // User, 4 on board 7 to sysop, already received.
  void SaveFour() {
    // Both objects stay open while their saves alternate. The four messages share one run of
    // numbers, 1 to 4, at positions 0 to 3, whatever their board.
    auto seven = dir_.Open(7);
    auto eight = dir_.Open(8);
    TestMessage first;
    first.subject = "First";
    first.text = "Line one\rLine two\r";
    ASSERT_EQ(testing::Save(*seven, first), 0);
    TestMessage second;
    second.subject = "Second";
    ASSERT_EQ(testing::Save(*eight, second), 0);
    TestMessage third;
    third.to = "Another User";
    third.subject = "Third";
    // The literal is split because "e" is a hexadecimal digit: written in one piece, the escape
    // would run on into "end".
    third.text = std::string(300, 'w') + "\r\n\x8D" + "end";
    ASSERT_EQ(testing::Save(*seven, third), 0);
    TestMessage fourth;
    fourth.to = "sysop";
    fourth.subject = "Fourth";
    // The name matches "Sysop" but for its case, so only the received mark can keep this message
    // out of the addressee scan.
    fourth.received = true;
    ASSERT_EQ(testing::Save(*seven, fourth), 0);
  }

  HudsonDirectory dir_;
};

TEST_F(HudsonReadingTest, ReadsBackWhatWasSaved) {
  SaveFour();
  auto base = dir_.Open(7);
  base->SeekFrom(1);
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetPosition(), 0);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  EXPECT_EQ(base->GetFromName(), "The Votaris");
  EXPECT_EQ(base->GetToName(), "Sysop");
  EXPECT_EQ(base->GetSubject(), "First");
  EXPECT_EQ(base->GetPostDate(), "06-15-95");
  EXPECT_EQ(base->GetPostTime(), "21:05");
  EXPECT_EQ(base->GetAreaNumber(), 7);
  EXPECT_FALSE(base->IsReceived());
  EXPECT_FALSE(base->IsDeleted());
  base->LoadText();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_EQ(TextLines(*base), (std::vector<std::string>{"Line one", "Line two"}));
  EXPECT_TRUE(base->AtTextEnd());

  base->SeekNext();
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetPosition(), 2) << "board 8's message is passed over";
  base->LoadHeader();
  EXPECT_EQ(base->GetMsgNumber(), 3);
  base->LoadText();
  // At width 250 the 300 letters break into 250 and 50, and the CR ends that line before "end".
  EXPECT_EQ(TextLines(*base, 250),
            (std::vector<std::string>{std::string(250, 'w'), std::string(50, 'w'), "end"}))
      << "the text runs on over its second block; LF and 141 are skipped";

  base->SeekNext();
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetPosition(), 3);
  // A search that finds nothing leaves the place of the last message found, which is where
  // SeekPrevious starts below.
  base->SeekNext();
  EXPECT_FALSE(base->SeekFound());

  base->SeekPrevious();
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetPosition(), 2) << "back from the last one found, number 4";
  base->SeekPrevious();
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetPosition(), 0);
  base->SeekPrevious();
  EXPECT_FALSE(base->SeekFound());
}

TEST_F(HudsonReadingTest, SeekFromStartsAtTheFirstNumberAtLeastTheOneGiven) {
  SaveFour();
  struct Case {
    int board;
    std::int32_t from;
    bool found;
    std::int32_t position;
  };
  // Number 2 is on board 8, so board 7 searched from 2 goes on to number 3 at position 2. The
  // start is compared as a full signed value: -5 cut to 16 bits would be 65531 and find nothing.
  const Case cases[] = {
      {7, 0, true, 0},  {7, 1, true, 0},      {7, 2, true, 2},    {7, 4, true, 3},
      {7, 5, false, 0}, {8, 1, true, 1},      {8, 3, false, 0},   {9, 1, false, 0},
      {7, -5, true, 0}, {7, 70000, false, 0}, {200, 1, false, 0}, {0, 1, false, 0},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that no row starts from the place an earlier one reached.
    auto base = dir_.Open(c.board);
    base->SeekFrom(c.from);
    const std::string label =
        "board " + std::to_string(c.board) + " from " + std::to_string(c.from);
    EXPECT_EQ(base->SeekFound(), c.found) << label;
    // The position is compared only after a hit, as a failed search promises none.
    if (c.found) {
      EXPECT_EQ(base->GetPosition(), c.position) << label;
    }
    // Finding nothing is not an error, not even for board 0, where no message can be.
    EXPECT_EQ(base->LastError(), 0) << label;
  }
}

TEST_F(HudsonReadingTest, FindToVisitsEveryBoardAndSkipsReceivedMessages) {
  SaveFour();
  auto base = dir_.Open(7);
  // Either of the two names may match. Spaces around a name and the case of its letters do not
  // count, and the board the object was opened for does not limit the scan.
  base->FindToFirst("  sysop ", "nobody");
  ASSERT_TRUE(base->FindToFound());
  EXPECT_EQ(base->GetPosition(), 0);
  EXPECT_EQ(base->GetSubject(), "First") << "the header is loaded";
  base->FindToNext();
  ASSERT_TRUE(base->FindToFound());
  EXPECT_EQ(base->GetPosition(), 1);
  EXPECT_EQ(base->GetAreaNumber(), 8);
  base->FindToNext();
  EXPECT_FALSE(base->FindToFound()) << "message 4 is addressed to sysop but already received";

  // Here only the second name matches, and again without regard to case.
  base->FindToFirst("Nobody", "ANOTHER USER");
  ASSERT_TRUE(base->FindToFound());
  EXPECT_EQ(base->GetPosition(), 2);
  base->FindToNext();
  EXPECT_FALSE(base->FindToFound());
}

// A base written record by record: `count` index and addressee records with numbers 1 ...,
// every third on board 7 (the others on board 8), every fifth deleted, addressee "USER n % 4".
class LargeBaseTest : public HudsonReadingTest {
 protected:
  // Writes the files directly, without a save. `count` has to fit the 16-bit message numbers.
  void Build(std::size_t count) {
    Bytes index, to_index, headers(count * HudsonHeader::kSize, 0);
    for (std::size_t i = 0; i < count; ++i) {
      HudsonIndexRecord record(static_cast<std::uint16_t>(i + 1),
                               static_cast<std::uint8_t>(i % 3 == 0 ? 7 : 8));
      // Deletion is marked in the index alone; the header and the addressee record made below keep
      // their normal content. Walks by the index therefore pass over records that the addressee
      // scan still finds.
      if (i % 5 == 4) record.SetMsgNumber(HudsonIndexRecord::kDeletedNumber);
      const auto bytes = record.bytes();
      index.insert(index.end(), bytes.begin(), bytes.end());
      HudsonHeader header;
      header.Set(HudsonHeader::kToName, "User " + std::to_string(i % 4));
      header.SetMsgNumber(static_cast<std::uint16_t>(i + 1));
      // The mark is set before the addressee record is made from the header, so that record no
      // longer carries the user's name.
      if (i % 8 == 0) header.SetMsgFlag(HudsonHeader::kReceivedBit, true);
      std::copy(header.bytes().begin(), header.bytes().end(),
                headers.begin() + static_cast<std::ptrdiff_t>(i * HudsonHeader::kSize));
      const auto addressee = HudsonAddressee::FromHeader(header, header.ToName());
      to_index.insert(to_index.end(), addressee.bytes().begin(), addressee.bytes().end());
    }
    dir_.Write("MSGIDX.BBS", index);
    dir_.Write("MSGTOIDX.BBS", to_index);
    dir_.Write("MSGHDR.BBS", headers);
    dir_.Write("MSGTXT.BBS", {});
    auto info = HudsonInfo::NewBase();
    // Readers do not go past the highest number given, so without this the messages would stay
    // hidden. The message counts are left as NewBase made them.
    info.SetHighestNumber(static_cast<std::uint16_t>(count));
    dir_.Write("MSGINFO.BBS", Bytes(info.bytes().begin(), info.bytes().end()));
  }
};

TEST_F(LargeBaseTest, WalksAcrossChunksInBothDirections) {
  const std::size_t count = 700;  // three chunks of up to 250
  Build(count);
  std::vector<std::int32_t> expected;
  for (std::size_t i = 0; i < count; ++i) {
    // The same arithmetic as in Build: record 0 is on board 7 and kept, 3 is kept, and 9 is on
    // board 7 but deleted.
    if (i % 3 == 0 && i % 5 != 4) expected.push_back(static_cast<std::int32_t>(i));
  }
  auto base = dir_.Open(7);
  std::vector<std::int32_t> forward;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    forward.push_back(base->GetPosition());
    // Stops a walk that does not move on, which would otherwise loop forever.
    ASSERT_LT(forward.size(), count);
  }
  EXPECT_EQ(forward, expected);

  std::vector<std::int32_t> backward;
  // Goes on from the state the forward walk left, in which the last search found nothing.
  for (base->SeekPrevious(); base->SeekFound(); base->SeekPrevious()) {
    backward.push_back(base->GetPosition());
    ASSERT_LT(backward.size(), count);
  }
  // The backward walk starts before the last message found and does not give it again, so the
  // reversed list skips its first entry.
  std::vector<std::int32_t> reversed(expected.rbegin() + 1, expected.rend());
  EXPECT_EQ(backward, reversed) << "back from the last one found";
  EXPECT_EQ(base->LastError(), 0);
}

TEST_F(LargeBaseTest, FindToCrossesBatchesOfAHundred) {
  const std::size_t count = 450;
  Build(count);
  std::vector<std::int32_t> expected;
  for (std::size_t i = 0; i < count; ++i) {
    // The second condition follows from the first, as 4n + 2 is never a multiple of 8: no "User 2"
    // message is received. Records marked deleted in the index, such as 14, are expected too,
    // because the scan goes by the addressee records and headers.
    if (i % 4 == 2 && i % 8 != 0) expected.push_back(static_cast<std::int32_t>(i));
  }
  auto base = dir_.Open(7);
  std::vector<std::int32_t> found;
  for (base->FindToFirst("user 2", "no alias"); base->FindToFound(); base->FindToNext()) {
    found.push_back(base->GetPosition());
    ASSERT_LT(found.size(), count);
  }
  EXPECT_EQ(found, expected);

  found.clear();
  for (base->FindToFirst("nobody", "USER 0"); base->FindToFound(); base->FindToNext()) {
    found.push_back(base->GetPosition());
    ASSERT_LT(found.size(), count);
  }
  for (std::int32_t position : found) {
    EXPECT_EQ(position % 8, 4) << "received messages (every 8th) are skipped";
  }
  // "User 0" has the multiples of 4, and those of 8 are received. That leaves 4, 12, ... 444,
  // which is (444 - 4) / 8 + 1 = 56.
  EXPECT_EQ(found.size(), 56u);
}

TEST_F(LargeBaseTest, BoardHighsIgnoreDeletedRecordsAndForeignBoards) {
  Build(10);  // numbers 1..10; boards 7 at 0, 3, 6, 9; 5 and 10 deleted
  Bytes index = dir_.Read("MSGIDX.BBS");
  // Boards 0, 201 and 255 lie outside the valid range, and their high numbers would show at once
  // if they were counted. Boards 200 and 1 are the two ends of the range. Their numbers 50 and 40
  // count although MSGINFO.BBS gives 10 as the highest.
  for (const auto& [number, board] : std::vector<std::pair<std::uint16_t, std::uint8_t>>{
           {900, 0}, {901, 201}, {902, 255}, {50, 200}, {40, 1}}) {
    const HudsonIndexRecord record(number, board);
    index.insert(index.end(), record.bytes().begin(), record.bytes().end());
  }
  index.push_back(0x99);  // a partial record
  dir_.Write("MSGIDX.BBS", index);
  auto base = dir_.Object(7);
  HudsonBoardWords highs;
  // The filler shows that the words of boards without messages are set to 0 and not just left
  // alone.
  highs.fill(77);
  base->ComputeBoardHighs(&highs);
  EXPECT_EQ(base->LastError(), 0);
  // Board 7 has numbers 1, 4, 7 and 10, of which 10 is deleted, so 7 is its highest. Board 8 has
  // 2, 3, 5, 6, 8 and 9; only 5 is deleted, so 9 remains.
  const std::map<int, std::uint16_t> expected = {{7, 7}, {8, 9}, {200, 50}, {1, 40}};
  for (int board = 1; board <= kHudsonBoards; ++board) {
    const auto it = expected.find(board);
    EXPECT_EQ(highs[board - 1], it == expected.end() ? 0 : it->second) << "board " << board;
  }

  HudsonDirectory empty;
  auto none = empty.Object(7);
  highs.fill(77);
  none->ComputeBoardHighs(&highs);
  // A missing index is reported as an error, and the result is still cleared, so no old value
  // survives for a caller that reads it.
  EXPECT_EQ(none->LastError(), dos::kFileNotFound);
  EXPECT_EQ(highs, HudsonBoardWords{});
}

TEST_F(HudsonReadingTest, RewriteHeaderWritesTheAddresseeAndIndexOfItsState) {
  SaveFour();
  auto base = dir_.Open(7);
  base->SetPosition(2);
  base->LoadHeader();
  // This changes only the loaded header; RewriteHeader below brings it to the disk, together with
  // the matching addressee record.
  base->SetReceivedFlag(true);
  base->RewriteHeader();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_TRUE(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 2).MsgFlag(HudsonHeader::kReceivedBit));
  EXPECT_EQ(testing::AddresseeOf(dir_.Read("MSGTOIDX.BBS"), 2), "* Received *");
  // A received message keeps its index number, so walks over the board still find it. Only
  // deletion replaces the number.
  EXPECT_EQ(testing::IndexOf(dir_.Read("MSGIDX.BBS"), 2).MsgNumber(), 3);
  EXPECT_EQ(testing::AddresseeOf(dir_.Read("MSGTOIDX.BBS"), 1), "Sysop") << "others untouched";

  const auto info_before = dir_.Read("MSGINFO.BBS");
  base->SetPosition(0);
  base->LoadHeader();
  base->DeleteMessage();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_TRUE(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 0).MsgFlag(HudsonHeader::kDeletedBit));
  EXPECT_TRUE(base->IsDeleted());
  EXPECT_EQ(testing::AddresseeOf(dir_.Read("MSGTOIDX.BBS"), 0), "* Deleted *");
  const auto index = testing::IndexOf(dir_.Read("MSGIDX.BBS"), 0);
  EXPECT_EQ(index.MsgNumber(), HudsonIndexRecord::kDeletedNumber);
  // The board byte survives the deletion; what takes the message out of the walk is its number.
  EXPECT_EQ(index.Board(), 7);
  EXPECT_EQ(dir_.Read("MSGINFO.BBS"), info_before) << "the counters are not changed";
  EXPECT_EQ(base->CheckFiles(), 0);

  base->SeekFrom(1);
  EXPECT_EQ(base->GetPosition(), 2) << "the deleted message is passed over";
  // Position 0 was also addressed to Sysop, but its addressee record now reads as deleted, so the
  // scan starts at position 1.
  base->FindToFirst("Sysop", "");
  EXPECT_EQ(base->GetPosition(), 1);

  kvot::File other(dir_.files());
  ASSERT_EQ(other.OpenExisting(dir_.File("MSGINFO.BBS"), kReadWriteDenyNone), 0);
  EXPECT_EQ(other.LockRegion(HudsonMessageBase::kLockOffset, 1), 0) << "the lock was released";
  // The probe has just taken the lock itself. Closing the handle gives it back, or the delete
  // below could not get it.
  other.Close();

  // There are only four records, so the delete takes the lock and then fails to read record 40.
  base->SetPosition(40);
  base->DeleteMessage();
  EXPECT_EQ(base->LastError(), dos::kReadPastEnd);
  ASSERT_EQ(other.OpenExisting(dir_.File("MSGINFO.BBS"), kReadWriteDenyNone), 0);
  EXPECT_EQ(other.LockRegion(HudsonMessageBase::kLockOffset, 1), 0)
      << "a failed delete releases the lock at once";
}

TEST_F(HudsonReadingTest, DeleteUnderTheCallersLockLeavesItToTheCaller) {
  SaveFour();
  auto base = dir_.Open(7);
  ASSERT_TRUE(base->LockBase());
  base->SetPosition(3);
  base->DeleteMessage();
  EXPECT_EQ(base->LastError(), 0);
  kvot::File other(dir_.files());
  ASSERT_EQ(other.OpenExisting(dir_.File("MSGINFO.BBS"), kReadWriteDenyNone), 0);
  // The delete must not release a lock that it did not take. After UnlockBase the same handle gets
  // the byte, which shows that the refusal came from the caller's lock.
  EXPECT_EQ(other.LockRegion(HudsonMessageBase::kLockOffset, 1), dos::kLockViolation);
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(other.LockRegion(HudsonMessageBase::kLockOffset, 1), 0);
}

TEST_F(HudsonReadingTest, LastReadGrowsTheFileWithZeroRecords) {
  auto base = dir_.Open(7);
  // GetLastRead gives 0 both for a missing file and for a user who has read nothing;
  // ReadLastReadRecord tells the two apart by its return code.
  EXPECT_EQ(base->GetLastRead(3), 0) << "no file";
  HudsonBoardWords record;
  EXPECT_NE(base->ReadLastReadRecord(3, &record), 0);
  // Only the low 16 bits fit the record: 0x12345 is stored as 0x2345.
  base->SetLastRead(3, 0x12345);
  EXPECT_EQ(base->LastError(), 0);
  const Bytes file = dir_.Read("LASTREAD.BBS");
  // Users count from 0, so user 3 needs four records, and the three before it are filled with
  // zeros.
  ASSERT_EQ(file.size(), 4 * kHudsonLastReadSize);
  Bytes expected(4 * kHudsonLastReadSize, 0);
  // A record has a 2-byte word for each of the 200 boards, 400 bytes in all. Board 7 is the
  // seventh word, at (7 - 1) * 2 = 12, with its low byte first.
  expected[3 * 400 + 12] = 0x45;  // board 7 of user 3
  expected[3 * 400 + 13] = 0x23;
  EXPECT_EQ(file, expected);
  EXPECT_EQ(base->GetLastRead(3), 0x2345);
  EXPECT_EQ(base->GetLastRead(2), 0);
  EXPECT_EQ(base->GetLastRead(4), 0) << "beyond the end";
  EXPECT_EQ(base->ReadLastReadRecord(3, &record), 0);
  EXPECT_EQ(record[6], 0x2345);

  auto board8 = dir_.Open(8);
  board8->SetLastRead(1, 9);
  EXPECT_EQ(dir_.Read("LASTREAD.BBS").size(), 4 * kHudsonLastReadSize) << "long enough already";
  EXPECT_EQ(board8->GetLastRead(1), 9);
  EXPECT_EQ(base->GetLastRead(1), 0);
  EXPECT_EQ(base->GetLastRead(-1), 0);
  base->SetLastRead(-1, 1);
  EXPECT_NE(base->LastError(), 0);
  // The offset of this user, about 2^31 * 400, does not fit 32 bits. The call has to fail without
  // writing at a wrapped position or growing the file, which the size below confirms.
  base->SetLastRead(0x7FFFFFFF, 1);
  EXPECT_NE(base->LastError(), 0);
  EXPECT_EQ(dir_.Read("LASTREAD.BBS").size(), 4 * kHudsonLastReadSize);
}

TEST_F(HudsonReadingTest, LastReadFilesOfAnyLength) {
  struct Case {
    std::size_t size;
    std::int32_t user;
    bool whole;  // the file holds the user's whole record
  };
  // The sizes lie at the edges of a record: 399 is one byte short of user 0's, 401 and 799 hold
  // only a part of user 1's, and 400 and 800 end exactly on one.
  const Case cases[] = {{0, 0, false},   {399, 0, false}, {400, 0, true},
                        {401, 1, false}, {799, 1, false}, {800, 1, true}};
  for (const Case& c : cases) {
    HudsonDirectory dir;
    auto base = dir.Open(7);
    // With every byte 0x11, a word taken from a partial record would show as something other than
    // 0.
    Bytes file(c.size, 0x11);
    dir.Write("lastread.bbs", file);
    const std::string label = std::to_string(c.size) + " bytes, user " + std::to_string(c.user);
    EXPECT_EQ(base->GetLastRead(c.user), c.whole ? 0x1111 : 0) << label;
    HudsonBoardWords record;
    const std::uint16_t rc = base->ReadLastReadRecord(c.user, &record);
    EXPECT_EQ(rc == 0, c.whole) << label;
    // A failed read clears the record, so a part of it that the file did hold is not handed out.
    EXPECT_EQ(record[0], c.whole ? 0x1111 : 0) << label;
    base->SetLastRead(c.user, 5);
    EXPECT_EQ(base->LastError(), 0) << label;
    EXPECT_EQ(base->GetLastRead(c.user), 5) << label;
    // Writing to a partial record also completes it: user 1 in a file of 401 bytes leaves at least
    // 800.
    EXPECT_GE(dir.Read("lastread.bbs").size(), (c.user + 1) * kHudsonLastReadSize) << label;
  }
}

// A base of `count` messages written straight into its files, as a BBS leaves them: message i
// (from 0) is numbered i + 1, on board `board_of(i)`, with one text block.
void WriteBase(HudsonDirectory& dir, int count, const std::function<int(int)>& board_of) {
  // The four record files are built side by side, one record of each per message, so position i
  // means the same message in all of them. Unlike LargeBaseTest's Build, this also fills in the
  // boards, the text and the message counts.
  Bytes headers, index, addressees, text;
  HudsonInfo info = HudsonInfo::NewBase();
  for (int i = 0; i < count; ++i) {
    const auto board = static_cast<std::uint8_t>(board_of(i));
    HudsonHeader header;
    header.SetMsgNumber(static_cast<std::uint16_t>(i + 1));
    header.SetBoard(board);
    // Each message has one block, so message i owns block i, and a first block of `count` or more
    // lies past the text file.
    header.SetFirstBlock(static_cast<std::uint16_t>(i));
    header.SetBlockCount(1);
    header.Set(HudsonHeader::kToName, "User " + std::to_string(i % 7));
    header.Set(HudsonHeader::kSubject, "Message " + std::to_string(i + 1));
    header.Set(HudsonHeader::kPostDate, "06-15-95");
    header.Set(HudsonHeader::kPostTime, "21:05");
    const auto append = [](Bytes& file, std::span<const std::uint8_t> record) {
      file.insert(file.end(), record.begin(), record.end());
    };
    append(headers, header.bytes());
    append(index, HudsonIndexRecord(header.MsgNumber(), board).bytes());
    append(addressees, HudsonAddressee::FromHeader(header, header.ToName()).bytes());
    Bytes block(kHudsonBlockSize, 0);
    // The first byte of a block is the length of the text in it, here the three bytes "Hi" and CR;
    // the rest stays zero.
    block[0] = 3;
    block[1] = 'H';
    block[2] = 'i';
    block[3] = '\r';
    text.insert(text.end(), block.begin(), block.end());
    // Counted message by message, so the counts fit any `board_of`.
    info.SetBoardCount(board, static_cast<std::uint16_t>(info.BoardCount(board) + 1));
  }
  info.SetHighestNumber(static_cast<std::uint16_t>(count));
  info.SetMessageCount(static_cast<std::uint16_t>(count));
  dir.Write("MSGHDR.BBS", headers);
  dir.Write("MSGIDX.BBS", index);
  dir.Write("MSGTOIDX.BBS", addressees);
  dir.Write("MSGTXT.BBS", text);
  const auto info_bytes = info.bytes();
  dir.Write("MSGINFO.BBS", Bytes(info_bytes.begin(), info_bytes.end()));
}

// What a reader sees of one message: its board, position, number, subject, damage and the last
// error, and the board the object names.
using Seen = std::tuple<int, std::int32_t, std::int32_t, std::string, MessageDamage, std::uint16_t,
                        std::string>;

// The header must be loaded before this call. The damage and the last error are part of the tuple,
// so two walks are equal only if they also agree on what went wrong.
Seen SeenOf(HudsonMessageBase& base, int board) {
  return {board,
          base.GetPosition(),
          base.GetMsgNumber(),
          base.GetSubject(),
          base.LoadedDamage(),
          base.LastError(),
          base.PlaceNote()};
}

// The messages of every board, as an object of each board walks them with SeekFrom and SeekNext.
std::vector<Seen> BoardByBoard(HudsonDirectory& dir, std::uint32_t first,
                               bool first_of_each_board) {
  // The plain way, which serves as the reference: a new object for each of the 200 boards, each
  // walking the whole index for its own messages. The result is ordered by board and then by
  // position.
  std::vector<Seen> seen;
  for (int board = 1; board <= kHudsonBoards; ++board) {
    auto base = dir.Open(board);
    for (base->SeekFrom(static_cast<std::int32_t>(first)); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      seen.push_back(SeenOf(*base, board));
      // The first message found is enough for this board; the outer loop goes on with the next
      // one.
      if (first_of_each_board) break;
    }
  }
  return seen;
}

std::vector<Seen> EveryBoardAtOnce(HudsonDirectory& dir, std::uint32_t first,
                                   bool first_of_each_board) {
  std::vector<Seen> seen;
  // One object opened on board 1 serves the messages of all boards.
  auto base = dir.Open(1);
  base->ForEachMessageOfEveryBoard(first, first_of_each_board,
                                   [&](HudsonMessageBase& message, int board) {
                                     seen.push_back(SeenOf(message, board));
                                     // True asks for the next message.
                                     return true;
                                   });
  // During the walk the object names the board of the message it shows, which the recorded
  // PlaceNote values check. Afterwards it must name its own board again.
  EXPECT_EQ(base->PlaceNote(), ", board 1");
  return seen;
}

// A base larger than a block of every file and than a group of headers held at once, its
// messages spread over all 200 boards, with what damage and other programs leave among them.
TEST(HudsonEveryBoardTest, TheWalkOfEveryBoardMeetsWhatEachBoardsWalkMeets) {
  HudsonDirectory dir;
  constexpr int kCount = 22000;
  // As 7 and 200 have no common factor, 200 messages in a row within one thousand reach each board
  // once: 0 is on board 1 and 1 on board 8. The i / 1000 term shifts the pattern, so 1000 is on
  // board 2 and not on board 1 again.
  WriteBase(dir, kCount, [](int i) { return (i * 7 + i / 1000) % kHudsonBoards + 1; });
  // Deleted messages; one whose header does not carry its index record's number; numbers that do
  // not rise on their board; a board outside 1 to 200; a header whose text lies past MSGTXT.BBS;
  // and, last, a save that was stopped (numbered above what MSGINFO.BBS has given).
  for (const int i : {5, 6, 7000, 21846}) {
    testing::SetFileWord(dir, "MSGIDX.BBS", i * HudsonIndexRecord::kSize,
                         HudsonIndexRecord::kDeletedNumber);
  }
  // The index calls this message 1235 and the header now says 9, which is the one kHeader damage
  // counted below.
  testing::SetFileWord(dir, "MSGHDR.BBS", 1234 * HudsonHeader::kSize, 9);
  // Number 3 comes after thousands of higher ones, so a walk may not stop or skip on the
  // assumption that numbers rise with the position.
  testing::SetFileWord(dir, "MSGIDX.BBS", 15000 * HudsonIndexRecord::kSize, 3);
  // The board is the byte after the number's word. With 201 in it, the message belongs to no board
  // and drops out of both walks.
  testing::SetFileByte(dir, "MSGIDX.BBS", 15001 * HudsonIndexRecord::kSize + 2, 201);
  // The file has blocks 0 to 21999, so a first block of 22005 is past its end and gives the one
  // kText damage.
  testing::SetFileWord(dir, "MSGHDR.BBS", 20000 * HudsonHeader::kSize + 8, kCount + 5);
  // With 21999 as the highest number, message 22000 counts as not yet saved and is not shown.
  testing::SetFileWord(dir, "MSGINFO.BBS", 2, kCount - 1);

  const std::vector<Seen> expected = BoardByBoard(dir, 1, false);
  // Four deleted messages, the one on board 201 and the last one drop out, so at most 21994
  // remain. The bound of 21990 keeps the comparison from passing on two walks that both end early.
  ASSERT_GT(expected.size(), static_cast<std::size_t>(kCount - 10));
  const auto damaged = [&](MessageDamage damage) {
    return std::count_if(expected.begin(), expected.end(),
                         [&](const Seen& seen) { return std::get<4>(seen) == damage; });
  };
  EXPECT_EQ(damaged(MessageDamage::kHeader), 1);
  EXPECT_EQ(damaged(MessageDamage::kText), 1);
  EXPECT_EQ(EveryBoardAtOnce(dir, 1, false), expected);
  // Starting in the middle shows that both ways choose the first message alike, also around the
  // number 3 at record 15000.
  EXPECT_EQ(EveryBoardAtOnce(dir, 12345, false), BoardByBoard(dir, 12345, false));
  EXPECT_EQ(EveryBoardAtOnce(dir, 12345, true), BoardByBoard(dir, 12345, true));
  // 70000 is above any 16-bit number, so nothing may be found. Cut to 16 bits it would be 4464,
  // and messages would turn up.
  EXPECT_EQ(EveryBoardAtOnce(dir, 70000, false), std::vector<Seen>());

  // The visitor ends the walk.
  auto base = dir.Open(1);
  int visited = 0;
  base->ForEachMessageOfEveryBoard(1, false,
                                   [&](HudsonMessageBase&, int) { return ++visited < 3; });
  EXPECT_EQ(visited, 3);
}

// The blocks of headers never serve a header that this object changed, nor one that another
// program wrote after the walk of the index that named it.
TEST(HudsonEveryBoardTest, AHeaderChangedSinceTheBlockWasReadIsReadAnew) {
  HudsonDirectory dir;
  // Even positions are on board 1 and odd ones on board 2, so number 1 at position 0 is board 1's
  // first message.
  WriteBase(dir, 300, [](int i) { return i % 2 + 1; });
  auto base = dir.Open(1);
  base->SeekFrom(1);
  // This first load is what lets the object hold the old header; the loads after the rewrite and
  // the delete must not be served from it.
  base->LoadHeader();
  EXPECT_FALSE(base->IsReceived());
  base->SetReceivedFlag(true);
  base->RewriteHeader();
  base->SeekFrom(1);
  base->LoadHeader();
  EXPECT_TRUE(base->IsReceived());
  base->DeleteMessage();
  // The position is set directly because SeekFrom passes over a deleted message and would load
  // another one.
  base->SetPosition(0);
  base->LoadHeader();
  EXPECT_TRUE(base->IsDeleted());

  // Another program saves a message on board 1 after this object read the index's block.
  base->SeekFrom(290);
  ASSERT_TRUE(base->SeekFound());
  {
    // A second object on the same files stands for the other program; it is gone at the end of the
    // block, before the first one walks on.
    auto other = dir.Open(1);
    TestMessage message;
    message.subject = "Appended";
    ASSERT_EQ(testing::Save(*other, message), 0);
  }
  std::string last;
  // The walk has to notice that the index grew: after position 298 comes the new message at 300,
  // whose header the object cannot have read before.
  for (; base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    last = base->GetSubject();
  }
  EXPECT_EQ(last, "Appended");
}

}  // namespace
}  // namespace kvot::msg
