// The Hudson Message Base: opening and creating a base, checking its files, and saving.
#include "msgbase/hudson_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hudson_test_support.h"
#include "platform/dos_error.h"

namespace kvot::msg {
namespace {

using testing::Bytes;
using testing::HudsonDirectory;
using testing::TestMessage;

// Drives HudsonMessageBase through its public calls and judges it by the files it leaves on disk.
// The fixture gives each test a HudsonDirectory of its own. A typical test opens a base on a board
// number, saves through testing::Save, then decodes the raw file bytes with helpers such as
// HeaderOf and InfoOf. Where a call must be refused, a Snapshot taken before it is compared with
// one taken after it, so a partial write would show. Several table-driven tests make a new
// HudsonDirectory per row, because record positions and message numbers depend on what was saved
// earlier.
class HudsonBaseTest : public ::testing::Test {
 protected:
  // Shared by the steps of one test only; GoogleTest builds a new fixture object for each test.
  HudsonDirectory dir_;
};

// Checks a new base twice, in its raw files and through the getters, then runs the calls that must
// cope with having no messages.
TEST_F(HudsonBaseTest, OpenBaseOnAnEmptyDirectoryCreatesTheFiveFiles) {
  auto base = dir_.Open(7);
  const auto files = dir_.Snapshot();
  EXPECT_EQ(files.size(), 5u);
  for (const char* name : testing::kHudsonFileNames) {
    // This has to be an ASSERT: files.at(name) further down throws if the name is missing from the
    // snapshot.
    ASSERT_TRUE(files.count(name)) << name << " was not created under its upper-case name";
  }
  Bytes info(HudsonInfo::kSize, 0);
  info[0] = 1;  // LowestNumber 1, HighestNumber 0, MessageCount 0, all boards 0
  EXPECT_EQ(files.at("MSGINFO.BBS"), info);
  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"}) {
    EXPECT_TRUE(files.at(name).empty()) << name;
  }
  EXPECT_EQ(base->GetLowMsgNumber(), 1);
  EXPECT_EQ(base->GetHighMsgNumber(), 0);
  EXPECT_EQ(base->GetTotalMessages(), 0);
  EXPECT_EQ(base->IndexRecordCount(), 0);
  // The search returns nothing itself; its outcome is asked for afterwards. Finding no message is
  // a normal result, so LastError stays 0.
  base->SeekFrom(1);
  EXPECT_FALSE(base->SeekFound()) << "no message on the board";
  EXPECT_EQ(base->LastError(), 0);
  base->FindToFirst("Sysop", "");
  EXPECT_FALSE(base->FindToFound());
  EXPECT_EQ(base->OpenBase(), 0) << "a second OpenBase on an open base";
  EXPECT_EQ(base->CloseBase(), 0);
  // Closing a base that is already closed also reports success.
  EXPECT_EQ(base->CloseBase(), 0);
}

TEST_F(HudsonBaseTest, ExistingFilesAreFoundInAnyCase) {
  // Only the files this call creates are wanted, so the returned base is dropped.
  dir_.Open(7);
  for (const char* name : testing::kHudsonFileNames) {
    std::string lower = name;
    for (char& c : lower) c = LowerAsciiChar(c);
    dir_.Rename(name, lower);
  }
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  // On a case-sensitive file system, a base that looked for upper-case names alone would create a
  // second set here and the count would rise above five.
  EXPECT_EQ(dir_.Snapshot().size(), 5u) << "the files are rewritten under the names they have";
  // One whole header record under the lower-case name shows that the save went into the renamed
  // file.
  EXPECT_EQ(dir_.Read("msghdr.bbs").size(), HudsonHeader::kSize);
}

// Builds each combination of files from sizes alone and checks the verdict of CheckFiles. Rows
// judged damaged go on to OpenBase, which must refuse them and leave the directory as it was.
TEST_F(HudsonBaseTest, CheckFilesResults) {
  struct Case {
    const char* name;
    std::set<std::string> present;
    std::size_t info_size, header_size, index_size, to_index_size;
    // 0 means the base can be used, 1 that it has still to be created (or its creation finished),
    // 2 that it is damaged.
    std::uint16_t expected;
    // Placed last with a default so that rows without text can leave it out.
    std::size_t text_size = 0;  // of MSGTXT.BBS
  };
  const std::set<std::string> all(std::begin(testing::kHudsonFileNames),
                                  std::end(testing::kHudsonFileNames));
  std::set<std::string> without_text = all;
  without_text.erase("MSGTXT.BBS");
  std::set<std::string> without_info = all;
  without_info.erase("MSGINFO.BBS");
  // Two messages take 2 * 187 = 374 header bytes, 2 * 3 = 6 index bytes and 2 * 36 = 72 addressee
  // bytes. In the partial row, 474, 8 and 107 bytes still divide into two whole records each, so
  // the counts agree. In the last row three headers and three addressees stand against one index
  // record: number 2 has already been given but has no index record, so this cannot pass for a
  // stopped save.
  const Case cases[] = {
      {"none of the five", {}, 406, 0, 0, 0, 1},
      {"all five, empty", all, 406, 0, 0, 0, 0},
      {"two messages", all, 406, 374, 6, 72, 0, 777},
      {"partial records are not counted", all, 406, 374 + 100, 6 + 2, 72 + 35, 0, 777},
      {"only MSGTXT.BBS missing", without_text, 406, 0, 0, 0, 2},
      {"only MSGINFO.BBS missing, the others empty: a creation that was stopped", without_info, 406,
       0, 0, 0, 1},
      {"only MSGINFO.BBS missing", without_info, 406, 374, 6, 72, 2},
      {"only MSGINFO.BBS", {"MSGINFO.BBS"}, 406, 0, 0, 0, 2},
      {"MSGINFO.BBS short, the others empty: a creation that was stopped", all, 405, 0, 0, 0, 1},
      {"MSGINFO.BBS empty, the others empty: a creation that was stopped", all, 0, 0, 0, 0, 1},
      {"MSGINFO.BBS short", all, 405, 374, 6, 72, 2, 777},
      {"MSGINFO.BBS long", all, 407, 0, 0, 0, 2},
      {"index short of the headers", all, 406, 374, 3, 72, 2},
      {"addressees short of the headers", all, 406, 374, 6, 36, 2},
      {"headers short of the index", all, 406, 187, 6, 72, 2},
      {"headers two records beyond the index", all, 406, 561, 3, 108, 2},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    // Records numbered 1, 2, 3 ...; MSGINFO.BBS has given numbers up to 2.
    const auto numbered = [](std::size_t size, std::size_t record_size) {
      Bytes bytes(size, 0);
      // The number goes into the first two bytes of each record. The bound keeps the write inside
      // the buffer when the last record is partial: 8 index bytes get numbers at offsets 0, 3 and
      // 6, while 3 bytes get one at offset 0 only.
      for (std::size_t at = 0, number = 1; at + 2 <= size; at += record_size, ++number) {
        EncodeFixed16(&bytes[at], static_cast<std::uint16_t>(number));
      }
      return bytes;
    };
    HudsonInfo info = HudsonInfo::NewBase();
    // Records 1 and 2 therefore count as given; a record numbered 3 lies beyond what MSGINFO.BBS
    // knows.
    info.SetHighestNumber(2);
    Bytes info_bytes(info.bytes().begin(), info.bytes().end());
    // Cuts or pads the record to the size the row asks for: 405 loses the last byte, 407 gains a
    // zero, 0 leaves an empty file.
    info_bytes.resize(c.info_size, 0);
    const std::map<std::string, Bytes> contents = {
        {"MSGINFO.BBS", info_bytes},
        {"MSGHDR.BBS", numbered(c.header_size, HudsonHeader::kSize)},
        {"MSGIDX.BBS", numbered(c.index_size, HudsonIndexRecord::kSize)},
        {"MSGTOIDX.BBS", Bytes(c.to_index_size, 0)},
        {"MSGTXT.BBS", Bytes(c.text_size, 0)}};
    // Contents are prepared for all five names, but only the files the row lists are written.
    for (const std::string& name : c.present) dir.Write(name, contents.at(name));
    // Object hands over a base that is not yet open, so CheckFiles sees the files exactly as
    // written above.
    auto base = dir.Object(7);
    EXPECT_EQ(base->CheckFiles(), c.expected) << c.name;
    // Taken after CheckFiles, so the comparison below covers OpenBase alone.
    const auto before = dir.Snapshot();
    if (c.expected == 2) {
      EXPECT_EQ(base->OpenBase(), HudsonMessageBase::kBaseDamaged) << c.name;
      EXPECT_EQ(dir.Snapshot(), before) << c.name << ": nothing is created or changed";
    }
  }
}

// Saves two messages, then puts back the MSGINFO.BBS of the first save. The second message's
// records are now numbered above the highest number given, as if the save had stopped before
// updating that file. Each row keeps a different selection of those records.
TEST_F(HudsonBaseTest, CheckFilesTakesTheRecordsOfAStoppedSaveForNoDamage) {
  // One message saved; the next save stopped after some of its records, numbered 2 while
  // MSGINFO.BBS has given 1 only.
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  base->CloseBase();
  const Bytes info = dir_.Read("MSGINFO.BBS");
  ASSERT_EQ(base->OpenBase(), 0);
  ASSERT_EQ(testing::Save(*base, TestMessage{.subject = "Stopped"}), 0);
  base->CloseBase();
  dir_.Write("MSGINFO.BBS", info);
  // These copies hold both records. Each row cuts its files from them, so no row depends on the
  // one before.
  const Bytes headers = dir_.Read("MSGHDR.BBS");
  const Bytes index = dir_.Read("MSGIDX.BBS");
  const Bytes addressees = dir_.Read("MSGTOIDX.BBS");
  // The three sizes count records, not bytes; 1 keeps the first message alone, 2 keeps the stopped
  // one as well.
  const struct {
    const char* row;
    std::size_t headers, indexes, addressees;
    std::uint16_t expected;
  } cases[] = {
      {"all three records", 2, 2, 2, 0},    {"the header alone", 2, 1, 1, 0},
      {"header and addressee", 2, 1, 2, 0}, {"the index record alone", 1, 2, 1, 0},
      {"none of them", 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    // Multiplying by the record size gives the cut: one header ends at byte 187, two at 374. The
    // index and addressee files below use 3 and 36 in the same way.
    dir_.Write("MSGHDR.BBS", Bytes(headers.begin(),
                                   headers.begin() + static_cast<std::ptrdiff_t>(c.headers * 187)));
    dir_.Write("MSGIDX.BBS",
               Bytes(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(c.indexes * 3)));
    dir_.Write("MSGTOIDX.BBS",
               Bytes(addressees.begin(),
                     addressees.begin() + static_cast<std::ptrdiff_t>(c.addressees * 36)));
    EXPECT_EQ(base->CheckFiles(), c.expected) << c.row;
  }
}

// Follows one saved message through each of the five files and the getters.
TEST_F(HudsonBaseTest, SavingIntoANewBaseOnBoard7) {
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  // Positions count records from 0, while message numbers start at 1.
  EXPECT_EQ(base->GetPosition(), 0);
  EXPECT_EQ(base->GetAreaNumber(), 7);

  const HudsonHeader header = testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 0);
  EXPECT_EQ(header.MsgNumber(), 1);
  EXPECT_EQ(header.FirstBlock(), 0);
  EXPECT_EQ(header.BlockCount(), 1);
  EXPECT_EQ(header.Board(), 7);
  EXPECT_EQ(header.Get(HudsonHeader::kFromName), "The Votaris");
  EXPECT_EQ(header.Get(HudsonHeader::kPostDate), "06-15-95");
  EXPECT_EQ(header.Get(HudsonHeader::kPostTime), "21:05");

  const auto index = testing::IndexOf(dir_.Read("MSGIDX.BBS"), 0);
  EXPECT_EQ(index.MsgNumber(), 1);
  EXPECT_EQ(index.Board(), 7);
  EXPECT_EQ(testing::AddresseeOf(dir_.Read("MSGTOIDX.BBS"), 0), "Sysop");

  const HudsonInfo info = testing::InfoOf(dir_.Read("MSGINFO.BBS"));
  EXPECT_EQ(info.LowestNumber(), 1);
  EXPECT_EQ(info.HighestNumber(), 1);
  EXPECT_EQ(info.MessageCount(), 1);
  // Looks at each board's counter, so a count added to the wrong board is caught as well as a
  // missing one.
  for (int board = 1; board <= kHudsonBoards; ++board) {
    EXPECT_EQ(info.BoardCount(board), board == 7 ? 1 : 0) << "board " << board;
  }
  EXPECT_EQ(base->CountMessages(), 1);
  EXPECT_EQ(base->GetHighMsgNumber(), 1);

  // A block is one length byte followed by room for 255 bytes of text. "Hello" and its CR make 6;
  // the rest of the block must be zero.
  Bytes text(kHudsonBlockSize, 0);
  text[0] = 6;
  const std::string body = "Hello\r";
  std::copy(body.begin(), body.end(), text.begin() + 1);
  EXPECT_EQ(dir_.Read("MSGTXT.BBS"), text);
  EXPECT_FALSE(dir_.Has("ECHOMAIL.BBS"));
  EXPECT_EQ(base->CheckFiles(), 0);
}

// Checks where the text is divided and when a CR is added. With a CR, 255 letters make 256 bytes,
// which gives blocks of 255 and 1.
TEST_F(HudsonBaseTest, TextIsSplitIntoBlocksOf255Bytes) {
  struct Case {
    std::size_t letters;  // letters 'a'.. before the end of the text
    bool ends_with_cr;
    // The size of this list is also the expected block count.
    std::vector<std::uint8_t> block_lengths;
  };
  const Case cases[] = {
      {254, true, {255}},       // exactly 255 bytes ending in CR: one full block
      {255, true, {255, 1}},    // 256 bytes: the second block holds one
      {254, false, {255}},      // the appended CR completes the block
      {255, false, {255, 1}},   // the appended CR opens a second block
      {0, false, {0}},          // an empty text is one empty block
      {0, true, {1}},           // a lone CR
      {509, true, {255, 255}},  // 510 bytes
      {510, true, {255, 255, 1}},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    auto base = dir.Open(7);
    TestMessage message;
    message.text.clear();
    // The letters repeat every 26 places and 255 is not a multiple of 26, so a block that is
    // repeated or out of order changes the joined text.
    for (std::size_t i = 0; i < c.letters; ++i)
      message.text.push_back(static_cast<char>('a' + i % 26));
    if (c.ends_with_cr) message.text.push_back('\r');
    const std::string label = std::to_string(c.letters) + (c.ends_with_cr ? " + CR" : "");
    ASSERT_EQ(testing::Save(*base, message), 0) << label;

    std::string expected_text = message.text;
    // An empty text is left out because no CR is added to it; it is stored as one block of length
    // 0.
    if (!c.ends_with_cr && c.letters > 0) expected_text.push_back('\r');
    const HudsonHeader header = testing::HeaderOf(dir.Read("MSGHDR.BBS"), 0);
    EXPECT_EQ(header.BlockCount(), c.block_lengths.size()) << label;
    const Bytes text = dir.Read("MSGTXT.BBS");
    // Stops the row on a wrong size, since the loop below indexes the file by the expected number
    // of blocks.
    ASSERT_EQ(text.size(), c.block_lengths.size() * kHudsonBlockSize) << label;
    std::string stored;
    for (std::size_t block = 0; block < c.block_lengths.size(); ++block) {
      const std::uint8_t length = text[block * kHudsonBlockSize];
      EXPECT_EQ(length, c.block_lengths[block]) << label << ", block " << block + 1;
      // Joins only the bytes the length byte claims, so the unused end of a block does not enter
      // the comparison.
      stored.append(reinterpret_cast<const char*>(&text[block * kHudsonBlockSize + 1]), length);
    }
    EXPECT_EQ(stored, expected_text) << label;
  }
}

// Covers both sides of the limit of 64 blocks of 255 bytes, 64 * 255 = 16320.
TEST_F(HudsonBaseTest, TextBeyondSixtyFourBlocksIsCutAndStillEndsWithCr) {
  struct Case {
    const char* name;
    std::size_t letters;
    bool ends_with_cr;
    bool cut;
  };
  const std::size_t capacity = HudsonMessageBase::kMaxTextBytes;  // 16320
  // The final CR counts towards the limit. 16319 letters and a CR fill it exactly; 16320 letters
  // without one would need 16321 bytes, so the last letter is replaced by the CR and the text
  // counts as cut.
  const Case cases[] = {
      {"fits with its CR", capacity - 1, true, false},
      {"fits, CR added", capacity - 1, false, false},
      {"full without CR: the last letter gives way", capacity, false, true},
      {"longer: the rest is dropped", capacity + 500, false, true},
      {"longer, ending in CR", capacity + 500, true, true},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    auto base = dir.Open(7);
    TestMessage message;
    message.text = std::string(c.letters, 'x');
    if (c.ends_with_cr) message.text.push_back('\r');
    ASSERT_EQ(testing::Save(*base, message), 0) << c.name;
    EXPECT_EQ(base->TextWasCut(), c.cut) << c.name;

    const HudsonHeader header = testing::HeaderOf(dir.Read("MSGHDR.BBS"), 0);
    ASSERT_EQ(header.BlockCount(), kHudsonMaxBlocks) << c.name;
    const Bytes text = dir.Read("MSGTXT.BBS");
    ASSERT_EQ(text.size(), kHudsonMaxBlocks * kHudsonBlockSize) << c.name;
    // The last block is full in each row, so the last byte of the file is also the last byte of
    // text.
    EXPECT_EQ(text.back(), '\r') << c.name;
    // The length byte of the 64th block, at offset 63 * 256 = 16128.
    EXPECT_EQ(text[(kHudsonMaxBlocks - 1) * kHudsonBlockSize], 255) << c.name;
    EXPECT_EQ(base->CheckFiles(), 0) << c.name;
  }
}

// The expected values follow from three steps: cut to the field's length, fill on the left with
// zeros, then force the separators into their places. "1/2/95" becomes "001/2/95" and then
// "00-/2-95"; "1545" becomes "01545" and then "01:45". The digits are not checked for being a real
// date or time.
TEST_F(HudsonBaseTest, PostDateAndTimeAreNormalised) {
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case dates[] = {
      {"12/21/95", "12-21-95"}, {"06/15/95", "06-15-95"}, {"12-21-1995", "12-21-19"},
      {"1/2/95", "00-/2-95"},   {"", "00-00-00"},
  };
  const Case times[] = {
      {"15:45:30", "15:45"}, {"21:05", "21:05"}, {"9:05", "09:05"},
      {"1545", "01:45"},     {"", "00:00"},
  };
  auto base = dir_.Open(7);
  for (const Case& c : dates) {
    // Clears the value of the row before, so a setter that did nothing would leave the blank date
    // and fail.
    base->BeginMessage();
    base->SetPostDate(c.given);
    EXPECT_EQ(base->GetPostDate(), c.stored) << "date " << c.given;
  }
  for (const Case& c : times) {
    base->BeginMessage();
    base->SetPostTime(c.given);
    EXPECT_EQ(base->GetPostTime(), c.stored) << "time " << c.given;
  }
}

TEST_F(HudsonBaseTest, BeginMessageClearsTheHeader) {
  auto base = dir_.Open(7);
  // These values differ from the blank ones, so the checks below can tell a cleared field from one
  // that was kept.
  base->SetFromName("Someone");
  base->SetCost(12);
  base->SetPrivateFlag(true);
  base->SetEchoPending(true);
  base->BeginMessage();
  EXPECT_EQ(base->GetFromName(), "* Blank *");
  EXPECT_EQ(base->GetToName(), "* Blank *");
  EXPECT_EQ(base->GetSubject(), "* Blank *");
  EXPECT_EQ(base->GetPostDate(), "00-00-00");
  EXPECT_EQ(base->GetPostTime(), "00:00");
  EXPECT_EQ(base->GetCost(), 0);
  EXPECT_FALSE(base->IsPrivate());
  EXPECT_FALSE(base->IsEchoed());
}

// Checks what survives when a value is larger than its field, first through the getters and, at
// the end, in the saved files.
TEST_F(HudsonBaseTest, HeaderFieldsAreStoredAsTheirFieldsHoldThem) {
  auto base = dir_.Open(7);
  base->BeginMessage();
  base->SetFromName(std::string(40, 'F'));
  base->SetToName(std::string(40, 'T'));
  base->SetSubject(std::string(80, 'S'));
  base->SetCost(0x1234);
  // Reply links hold 16 bits: 0x12345 keeps its low part 0x2345, and -1 reads back as 0xFFFF.
  base->SetReplyTo(0x12345);
  base->SetNextReply(-1);
  // The zone is one byte, so 0x102 keeps only 2.
  base->SetOrigAddress(NetAddress{0x102, 250, 10, 0});
  base->SetDestAddress(NetAddress{2, 5020, 1, 7});
  EXPECT_EQ(base->GetFromName(), std::string(35, 'F'));
  EXPECT_EQ(base->GetToName(), std::string(35, 'T'));
  EXPECT_EQ(base->GetSubject(), std::string(72, 'S'));
  EXPECT_EQ(base->GetCost(), 0x1234);
  EXPECT_EQ(base->GetReplyTo(), 0x2345);
  EXPECT_EQ(base->GetNextReply(), 0xFFFF);
  EXPECT_EQ(base->GetOrigAddress(), (NetAddress{2, 250, 10, 0}));
  EXPECT_EQ(base->GetDestAddress(), (NetAddress{2, 5020, 1, 7}));

  struct Flag {
    const char* name;
    // Pointers to the setter and getter let one loop test each flag in the same way.
    void (HudsonMessageBase::*set)(bool);
    bool (HudsonMessageBase::*is)() const;
    std::size_t offset;
    int bit;
  };
  // The numbers are the byte offset in the header record and the bit within that byte.
  const Flag flags[] = {
      {"local", &HudsonMessageBase::SetLocalFlag, &HudsonMessageBase::IsLocal, 24, 6},
      {"received", &HudsonMessageBase::SetReceivedFlag, &HudsonMessageBase::IsReceived, 24, 4},
      {"private", &HudsonMessageBase::SetPrivateFlag, &HudsonMessageBase::IsPrivate, 24, 3},
      {"crash", &HudsonMessageBase::SetCrashFlag, &HudsonMessageBase::IsCrash, 25, 3},
      {"kill-sent", &HudsonMessageBase::SetKillSentFlag, &HudsonMessageBase::IsKillSent, 25, 0},
      {"sent", &HudsonMessageBase::SetSentFlag, &HudsonMessageBase::IsSent, 25, 1},
      {"file attach", &HudsonMessageBase::SetFileAttachFlag, &HudsonMessageBase::IsFileAttach, 25,
       2},
      {"receipt request", &HudsonMessageBase::SetReceiptRequestFlag,
       &HudsonMessageBase::IsReceiptRequest, 25, 4},
      {"audit request", &HudsonMessageBase::SetAuditRequestFlag, &HudsonMessageBase::IsAuditRequest,
       25, 5},
      {"is receipt", &HudsonMessageBase::SetIsReceiptFlag, &HudsonMessageBase::IsReceipt, 25, 6},
      {"file request", &HudsonMessageBase::SetFileRequestFlag, &HudsonMessageBase::IsFileRequest,
       25, 7},
  };
  for (const Flag& flag : flags) {
    HudsonDirectory dir;
    auto one = dir.Open(7);
    one->BeginMessage();
    (one.get()->*flag.set)(true);
    EXPECT_TRUE((one.get()->*flag.is)()) << flag.name;
    ASSERT_EQ(one->SaveMessage(), 0) << flag.name;
    const HudsonHeader header = testing::HeaderOf(dir.Read("MSGHDR.BBS"), 0);
    // The whole byte is compared, so a setter that touched a neighbouring bit would fail too. Bit
    // 6, for example, expects exactly 0x40.
    const std::uint8_t expected = static_cast<std::uint8_t>(1u << flag.bit);
    EXPECT_EQ(header.bytes()[flag.offset], expected) << flag.name;
    EXPECT_EQ(header.bytes()[flag.offset == 24 ? 25 : 24], 0) << flag.name;
    (one.get()->*flag.set)(false);
    EXPECT_FALSE((one.get()->*flag.is)()) << flag.name;
  }

  // Saves the message prepared at the top; the loop worked on bases of its own and left this one
  // alone. No text was added, so the stored block holds just the control line for point 7.
  ASSERT_EQ(base->SaveMessage(), 0);
  const Bytes text = dir_.Read("MSGTXT.BBS");
  const std::string stored(reinterpret_cast<const char*>(&text[1]), text[0]);
  EXPECT_EQ(stored, "\x01TOPT 7\r") << "a point appends a control line, point 0 none";
  const HudsonHeader header = testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 0);
  EXPECT_EQ(header.Get(HudsonHeader::kOrigZone), 2);
  EXPECT_EQ(header.Get(HudsonHeader::kDestNet), 5020);
}

// Checks that mail kind and pending state together decide both the flag bits and the export list.
TEST_F(HudsonBaseTest, MailKindSetsTheExportBitsAndTheList) {
  struct Case {
    std::uint8_t kind;
    bool pending;
    std::uint8_t export_bits;  // MsgFlags bits 1, 2 and 5
    const char* list;          // the list that gets the header record, or nullptr
  };
  const Case cases[] = {
      {kLocalMail, true, 0x00, nullptr},
      {kLocalMail, false, 0x00, nullptr},
      {kEchoMail, true, 0x20, "ECHOMAIL.BBS"},
      {kEchoMail, false, 0x00, nullptr},
      {kNetMail, true, 0x06, "NETMAIL.BBS"},
      {kNetMail, false, 0x04, nullptr},
      {3, true, 0x00, nullptr},
  };
  for (const Case& c : cases) {
    HudsonDirectory dir;
    auto base = dir.Open(7);
    const std::string label =
        "kind " + std::to_string(c.kind) + (c.pending ? ", pending" : ", not pending");
    TestMessage message;
    message.mail_kind = c.kind;
    message.echo_pending = c.pending;
    ASSERT_EQ(testing::Save(*base, message), 0) << label;
    // The second save shows that the list is extended and that it holds record positions, 0 and 1,
    // rather than message numbers.
    ASSERT_EQ(testing::Save(*base, message), 0) << label;
    const HudsonHeader header = testing::HeaderOf(dir.Read("MSGHDR.BBS"), 1);
    // The mask 0x26 is bits 1, 2 and 5 (0x02 + 0x04 + 0x20); other flags in the byte are ignored.
    EXPECT_EQ(header.Get(HudsonHeader::kMsgFlags) & 0x26, c.export_bits) << label;
    for (const char* list : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
      if (c.list != nullptr && std::string(list) == c.list) {
        EXPECT_EQ(testing::WordsOf(dir.Read(list)), (std::vector<std::uint16_t>{0, 1})) << label;
      } else {
        EXPECT_FALSE(dir.Has(list)) << label << ": " << list;
      }
    }
  }
}

TEST_F(HudsonBaseTest, AppendToMailListCreatesOrExtendsTheList) {
  auto base = dir_.Open(7);
  EXPECT_EQ(base->AppendToMailList("ECHOMAIL.BBS", 5), 0);
  // The lower-case name must reach the same file. Entries are 16-bit words with the low byte
  // first, so 0x1234 is stored as 0x34, 0x12.
  EXPECT_EQ(base->AppendToMailList("echomail.bbs", 0x1234), 0);
  EXPECT_EQ(dir_.Read("ECHOMAIL.BBS"), (Bytes{5, 0, 0x34, 0x12}));
  dir_.Write("ECHOMAIL.BBS", Bytes{5, 0, 9});  // a damaged odd byte at the end
  // The three bytes hold one whole entry, so the new one goes to offset 2 and overwrites the odd
  // byte. Appending at the very end would shift later entries by one byte.
  EXPECT_EQ(base->AppendToMailList("ECHOMAIL.BBS", 6), 0);
  EXPECT_EQ(dir_.Read("ECHOMAIL.BBS"), (Bytes{5, 0, 6, 0})) << "entries stay two bytes apart";
}

// Numbers and positions run through the whole base, not per board: after three messages on board
// 7, the first on board 200 gets number 4 at position 3.
TEST_F(HudsonBaseTest, NumbersAndCountsFollowOnFromTheBase) {
  auto base = dir_.Open(7);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  auto other_board = dir_.Open(200);
  ASSERT_EQ(testing::Save(*other_board, TestMessage{}), 0);
  EXPECT_EQ(other_board->GetMsgNumber(), 4);
  EXPECT_EQ(other_board->GetPosition(), 3);
  const HudsonInfo info = testing::InfoOf(dir_.Read("MSGINFO.BBS"));
  EXPECT_EQ(info.HighestNumber(), 4);
  EXPECT_EQ(info.MessageCount(), 4);
  EXPECT_EQ(info.BoardCount(7), 3);
  EXPECT_EQ(info.BoardCount(200), 1);
  const HudsonHeader last = testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 3);
  // Each earlier message took one text block, so the fourth starts at block 3.
  EXPECT_EQ(last.FirstBlock(), 3);
  EXPECT_EQ(base->CountMessages(), 4) << "read fresh from the file";
  // The first object took no part in the save on board 200, so its own copy still says 3.
  EXPECT_EQ(base->GetTotalMessages(), 3) << "the copy read at the last lock";
}

// The board is checked when something is to be stored, not when the base is opened, so OpenBase
// succeeds in each row and the later calls are refused.
TEST_F(HudsonBaseTest, ABoardOutsideTheBaseCannotBeSavedInto) {
  // Creates the files first, so the bases opened below find an existing base.
  dir_.Open(7);
  for (const char* path_board : {"000", "201", "300", "999", "abc"}) {
    auto base = HudsonMessageBase::Create(dir_.env());
    base->SetBasePath(std::string(path_board) + dir_.path());
    ASSERT_EQ(base->OpenBase(), 0) << path_board;
    const auto before = dir_.Snapshot();
    EXPECT_EQ(testing::Save(*base, TestMessage{}), HudsonMessageBase::kBoardOutOfRange)
        << path_board;
    EXPECT_EQ(dir_.Snapshot(), before) << path_board;
    base->SetLastRead(0, 5);
    // SetLastRead is checked through LastError, and the stored value must still read as 0.
    EXPECT_EQ(base->LastError(), HudsonMessageBase::kBoardOutOfRange) << path_board;
    EXPECT_EQ(base->GetLastRead(0), 0) << path_board;
    EXPECT_EQ(dir_.Snapshot(), before) << path_board;
  }
}

TEST_F(HudsonBaseTest, AFullTextFileRefusesTheSave) {
  auto base = dir_.Open(7);
  // The file is replaced under the open base, so Save has to go by its present size and not by
  // what it was at opening. One block above the limit is refused.
  dir_.Write("MSGTXT.BBS", Bytes((HudsonMessageBase::kMaxTextRecords + 1) * kHudsonBlockSize));
  const auto before = dir_.Snapshot();
  EXPECT_EQ(testing::Save(*base, TestMessage{}), HudsonMessageBase::kTextFileFull);
  EXPECT_EQ(dir_.Snapshot(), before);

  // Exactly at the limit a save still goes through, and its first block is the limit itself,
  // 65280.
  dir_.Write("MSGTXT.BBS", Bytes(HudsonMessageBase::kMaxTextRecords * kHudsonBlockSize));
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  EXPECT_EQ(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 0).FirstBlock(), 65280);
}

TEST_F(HudsonBaseTest, SetBasePathTakesTheBoardAndTheDirectory) {
  // The directory is used as given, so a base in the current directory has none.
  auto base = HudsonMessageBase::Create(dir_.env());
  base->SetBasePath("12");
  EXPECT_EQ(base->IndexRecordCount(), 0);
  // The first three characters are the board and the rest is the directory; a second call replaces
  // the path set before.
  base->SetBasePath("007" + dir_.path());
  EXPECT_EQ(base->CheckFiles(), 1);
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_TRUE(dir_.Has("MSGINFO.BBS"));
}

// Object does not open the base. Save must report that and must not create files on its own.
TEST_F(HudsonBaseTest, SaveOnAClosedBaseFails) {
  auto base = dir_.Object(7);
  EXPECT_EQ(testing::Save(*base, TestMessage{}), dos::kFileNotOpen);
  EXPECT_TRUE(dir_.Snapshot().empty());
}

// CreateBase also works on an open base that holds messages: the headers are emptied and
// MSGINFO.BBS returns to its initial state.
TEST_F(HudsonBaseTest, CreateBaseEmptiesAnExistingBase) {
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  EXPECT_EQ(base->CreateBase(0, 0), 0);
  EXPECT_EQ(dir_.Read("MSGHDR.BBS").size(), 0u);
  EXPECT_EQ(testing::InfoOf(dir_.Read("MSGINFO.BBS")), HudsonInfo::NewBase());
}

TEST_F(HudsonBaseTest, CreateBaseInAMissingDirectoryFails) {
  auto base = HudsonMessageBase::Create(dir_.env());
  base->SetBasePath("007" + dir_.File("missing"));
  // A missing directory looks the same as an empty one here, since none of the five files is
  // found. The difference shows when OpenBase tries to create them.
  EXPECT_EQ(base->CheckFiles(), 1);
  EXPECT_EQ(base->OpenBase(), dos::kPathNotFound);
  // After the failed open the base still counts as closed, so Save gives the same error as on a
  // base that was never opened.
  EXPECT_EQ(testing::Save(*base, TestMessage{}), dos::kFileNotOpen);
}

}  // namespace
}  // namespace kvot::msg
