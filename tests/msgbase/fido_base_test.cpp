// FidoMessageBase, writing side: numbering and names of new files, the header bytes, the control
// lines of the address setters, the buffer limit, and a number taken by another program.
#include "msgbase/fido_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "fido_test_support.h"
#include "memory_tree.h"
#include "msgbase/fido_directory.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::MemoryTree;

// The fields from month to second all differ, so two of them swapped in a header would be noticed.
constexpr LocalDateTime kSaveTime{
    .year = 2001, .month = 2, .day = 3, .hour = 4, .minute = 5, .second = 6};

// Copies by length and not up to a zero byte, so padding and terminators take part in the
// comparisons. The range is not checked here: offset + size must lie within the bytes.
std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// The first byte is widened before its shift because a byte of 0x80 or more, promoted to int,
// would run into the sign bit when moved up by 24. Four bytes must exist from the offset on.
std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (bytes[offset + 1] << 16) |
         (bytes[offset + 2] << 8) | bytes[offset + 3];
}

// Gives each test an empty directory in memory and a base that is open on it with a message
// already begun, so a test can set fields and save at once.
class FidoWriteTest : public ::testing::Test {
 protected:
  // The path has to be set before OpenBase, and BeginMessage comes last so that the setters of a
  // test act on a fresh message.
  void SetUp() override {
    base_ = FidoMessageBase::Create(dir_.env());
    ASSERT_NE(base_, nullptr);
    base_->SetBasePath(dir_.path());
    ASSERT_EQ(base_->OpenBase(), 0);
    base_->BeginMessage();
  }

  // Saves the message built so far and gives its file's bytes.
  std::vector<std::uint8_t> Save() {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that gives one back. A failed save therefore goes on to the read, and tests
    // compare the size before they index the bytes.
    EXPECT_EQ(base_->SaveMessage(), 0);
    // The number is known only after the save, which chooses it; the file name is built from it in
    // lower case without leading zeros.
    return dir_.ReadBytes(dir_.File(std::to_string(base_->GetMsgNumber()) + ".msg"));
  }

  void Touch(const std::string& name, const std::string& content = "x") {
    dir_.WriteBytes(dir_.File(name), std::vector<std::uint8_t>(content.begin(), content.end()));
  }
  std::vector<std::string> DirectoryNames(const std::string& directory) {
    return dir_.NamesIn(directory);
  }

  // The directory in memory; the bases work through its FaultFileSystem.
  MemoryTree dir_{kSaveTime};
  // Declared after dir_ and so destroyed before it, since the base was created with the
  // environment of that directory.
  std::unique_ptr<FidoMessageBase> base_;
};

// An empty directory reports 1 as its highest number although it counts no messages, so the first
// save takes 1 + 1 = 2.
TEST_F(FidoWriteTest, EmptyDirectoryGivesMessageTwo) {
  EXPECT_EQ(base_->GetHighMsgNumber(), 1);
  EXPECT_EQ(base_->CountMessages(), 0);
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(base_->GetMsgNumber(), 2);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(base_->GetHighMsgNumber(), 2);
}

// README.MSG has the extension but no number, so it is neither counted nor considered for the
// maximum. The highest is 5, whatever the case of the extension, and the save takes 6.
TEST_F(FidoWriteTest, NumbersComeFromMessageFilesOfAnyCase) {
  Touch("1.MSG");
  Touch("5.msg");
  Touch("README.MSG");
  EXPECT_EQ(base_->GetHighMsgNumber(), 5);
  EXPECT_EQ(base_->CountMessages(), 2);
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(base_->GetMsgNumber(), 6);
  EXPECT_EQ(DirectoryNames(dir_.path()),
            (std::vector<std::string>{"1.MSG", "5.msg", "6.msg", "README.MSG"}));
}

TEST_F(FidoWriteTest, MessageWithoutTextIsHeaderAndZero) {
  base_->SetFromName("The Votaris");
  const std::vector<std::uint8_t> bytes = Save();
  // 190 header bytes plus the zero that ends the text.
  ASSERT_EQ(bytes.size(), 191u);
  EXPECT_EQ(Text(bytes, 0, 12), std::string("The Votaris\0", 12));
  EXPECT_EQ(bytes[190], 0);
}

// Covers cutting, padding and byte order in one message. The size is 190 for the header, 6 for
// "Hello" with its carriage return and 1 for the closing zero, which makes 197.
TEST_F(FidoWriteTest, HeaderFieldsLandAtTheirOffsets) {
  base_->SetFromName(std::string(40, 'f'));
  base_->SetToName("Bert Receiver");
  base_->SetSubject(std::string(80, 's'));
  base_->SetCost(0x1234);
  // Does not fit a 16-bit field; the file holds the low half, 70000 - 65536 = 4464.
  base_->SetReplyTo(70000);
  base_->SetNextReply(3);
  base_->SetPostDate("12-25-94");
  base_->SetPostTime("10:30");
  base_->PutLine("Hello");
  const std::vector<std::uint8_t> bytes = Save();
  ASSERT_EQ(bytes.size(), 197u);

  // A name field is 36 bytes and keeps at most 35 characters, so a zero byte remains at its end.
  // The subject follows the same rule with 71 of 72.
  EXPECT_EQ(Text(bytes, 0, 36), std::string(35, 'f') + '\0');
  EXPECT_EQ(Text(bytes, 36, 36), "Bert Receiver" + std::string(23, '\0'));
  EXPECT_EQ(Text(bytes, 72, 72), std::string(71, 's') + '\0');
  EXPECT_EQ(Text(bytes, 144, 20), std::string("25 Dec 94  10:30:00\0", 20));
  EXPECT_EQ(DecodeFixed16(&bytes[164]), 0);
  EXPECT_EQ(DecodeFixed16(&bytes[170]), 0x1234);
  EXPECT_EQ(DecodeFixed16(&bytes[184]), 70000 & 0xFFFF);
  EXPECT_EQ(DecodeFixed16(&bytes[188]), 3);
  // Date written, most significant byte first.
  EXPECT_EQ(bytes[176], 0x1D);
  EXPECT_EQ(bytes[177], 0x99);
  EXPECT_EQ(bytes[178], 0x53);
  EXPECT_EQ(bytes[179], 0xC0);
  // The arrival stamp comes from the clock at the time of the save, unlike the date written before
  // it, which is made from the post date and time set by the caller.
  const DateTimeFields arrived{.year = 2001, .month = 2, .day = 3, .hour = 4, .min = 5, .sec = 6};
  EXPECT_EQ(BigEndian32(bytes, 180), PackDateTime(arrived));
  EXPECT_EQ(Text(bytes, 190, 7), std::string("Hello\r\0", 7));
}

// The field is day, month name, year, two blanks and the time at fixed columns, 19 characters and
// a zero. Parts are cut from the date by position, so "12-25" leaves the year blank and keeps the
// time in its column, and "12-25-1994" is first cut to 8 characters and yields year "19". A time
// without seconds gets ":00" added: "9" becomes "9:00".
TEST_F(FidoWriteTest, DateTextFromPostDateAndTime) {
  const struct {
    const char* row;
    const char* date;
    const char* time;
    std::string text;  // header bytes 144-163
  } cases[] = {
      {"usual", "12-25-94", "10:30", std::string("25 Dec 94  10:30:00\0", 20)},
      {"slashes", "12/25/94", "10:30", std::string("25 Dec 94  10:30:00\0", 20)},
      {"month 13", "13-01-95", "23:59", std::string("01 ??? 95  23:59:00\0", 20)},
      {"month not a number", "xx-01-95", "00:00", std::string("01 ??? 95  00:00:00\0", 20)},
      {"short date keeps the time in place", "12-25", "10:30",
       std::string("25 Dec     10:30:00\0", 20)},
      {"empty date", "", "10:30", std::string("   ???     10:30:00\0", 20)},
      {"time with seconds", "01-02-03", "10:30:45", std::string("02 Jan 03  10:30:45\0", 20)},
      {"short time", "01-02-03", "9", std::string("02 Jan 03  9:00\0\0\0\0\0", 20)},
      {"long texts are cut", "12-25-1994", "10:30:45:99", std::string("25 Dec 19  10:30:45\0", 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // One base serves all the rows, so the message is begun anew; the saves pile up in the
    // directory under rising numbers.
    base_->BeginMessage();
    base_->SetPostTime("23:59:59");  // a longer earlier time leaves nothing behind
    base_->SetPostDate(c.date);
    base_->SetPostTime(c.time);
    const std::vector<std::uint8_t> bytes = Save();
    ASSERT_GE(bytes.size(), 191u);
    EXPECT_EQ(Text(bytes, 144, 20), c.text);
    // The getters return what was set, cut to 8 and 5 characters, and not the text of the header
    // field. The seconds in "10:30:45" reach the file but not GetPostTime.
    EXPECT_EQ(base_->GetPostDate(), std::string(c.date).substr(0, 8));
    EXPECT_EQ(base_->GetPostTime(), std::string(c.time).substr(0, 5));
  }
}

// Two-digit years turn at 80: 80 is 1980 and 79 is 2079. Blank-padded numbers are accepted, and
// letters count as 0, so "ab-cd-ef" packs as year 2000 with month and day 0. For 01-01-80 the year
// offset is 0 and the date word is 1 * 32 + 1 = 0x21.
TEST_F(FidoWriteTest, DateWrittenIsPackedFromTheTexts) {
  const struct {
    const char* date;
    const char* time;
    std::uint32_t packed;
  } cases[] = {
      {"12-25-94", "10:30", 0x1D9953C0},
      {"01-01-80", "00:00", 0x00210000},
      {"12-31-79", "23:59",
       PackDateTime({.year = 2079, .month = 12, .day = 31, .hour = 23, .min = 59, .sec = 0})},
      {"02-29-00", "12:00", PackDateTime({.year = 2000, .month = 2, .day = 29, .hour = 12})},
      {" 3- 4-96", " 5: 6",
       PackDateTime({.year = 1996, .month = 3, .day = 4, .hour = 5, .min = 6})},
      {"ab-cd-ef", "gh:ij", PackDateTime({.year = 2000})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    base_->BeginMessage();
    base_->SetPostDate(c.date);
    base_->SetPostTime(c.time);
    const std::vector<std::uint8_t> bytes = Save();
    ASSERT_GE(bytes.size(), 191u);
    EXPECT_EQ(BigEndian32(bytes, 176), c.packed);
  }
}

// Each row names a setter, its getter and the one bit they share. Comparing the whole word at
// offset 186, and not just the bit, shows that a setter touches no neighbour and that clearing
// leaves nothing behind.
TEST_F(FidoWriteTest, AttributeBits) {
  const struct {
    const char* row;
    void (FidoMessageBase::*set)(bool);
    bool (FidoMessageBase::*test)() const;
    std::uint16_t bit;
  } cases[] = {
      {"private", &FidoMessageBase::SetPrivateFlag, &FidoMessageBase::IsPrivate, 0x0001},
      {"crash", &FidoMessageBase::SetCrashFlag, &FidoMessageBase::IsCrash, 0x0002},
      {"received", &FidoMessageBase::SetReceivedFlag, &FidoMessageBase::IsReceived, 0x0004},
      {"sent", &FidoMessageBase::SetSentFlag, &FidoMessageBase::IsSent, 0x0008},
      {"file attach", &FidoMessageBase::SetFileAttachFlag, &FidoMessageBase::IsFileAttach, 0x0010},
      {"kill sent", &FidoMessageBase::SetKillSentFlag, &FidoMessageBase::IsKillSent, 0x0080},
      {"local", &FidoMessageBase::SetLocalFlag, &FidoMessageBase::IsLocal, 0x0100},
      {"file request", &FidoMessageBase::SetFileRequestFlag, &FidoMessageBase::IsFileRequest,
       0x0800},
      {"receipt request", &FidoMessageBase::SetReceiptRequestFlag,
       &FidoMessageBase::IsReceiptRequest, 0x1000},
      {"is receipt", &FidoMessageBase::SetIsReceiptFlag, &FidoMessageBase::IsReceipt, 0x2000},
      {"audit request", &FidoMessageBase::SetAuditRequestFlag, &FidoMessageBase::IsAuditRequest,
       0x4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    base_->BeginMessage();
    ((*base_).*c.set)(true);
    EXPECT_TRUE(((*base_).*c.test)());
    std::vector<std::uint8_t> bytes = Save();
    ASSERT_GE(bytes.size(), 191u);
    EXPECT_EQ(DecodeFixed16(&bytes[186]), c.bit);
    ((*base_).*c.set)(false);
    EXPECT_FALSE(((*base_).*c.test)());
    bytes = Save();
    ASSERT_GE(bytes.size(), 191u);
    EXPECT_EQ(DecodeFixed16(&bytes[186]), 0);
  }
  // Not backed by an attribute bit in this test: it holds although the last save left the word at
  // 0.
  EXPECT_TRUE(base_->IsEchoed());
}

// A point that is not 0 is written as a TOPT or FMPT line when its address is set. The INTL line
// follows once both zones are known, whichever address came first, with the destination in front
// and no points in it. The literals are split after \x01 where an F follows, since F is a hex
// digit and would be taken into the escape.
TEST_F(FidoWriteTest, AddressSettersWriteControlLines) {
  const NetAddress dest{.zone = 2, .net = 250, .node = 10, .point = 7};
  const NetAddress orig{.zone = 1, .net = 2, .node = 3, .point = 4};
  const NetAddress dest_no_point{.zone = 2, .net = 250, .node = 10, .point = 0};
  const struct {
    const char* row;
    std::vector<std::pair<bool, NetAddress>> calls;  // true: destination
    std::string before;                              // text put first
    std::string text;
  } cases[] = {
      {"destination point on an empty text", {{true, {0, 250, 10, 5}}}, "", "\x01TOPT 5\r"},
      {"origin first, then the destination: INTL follows without points",
       {{false, orig}, {true, dest}},
       "",
       "\x01"
       "FMPT 4\r\x01TOPT 7\r\x01INTL 2:250/10 1:2/3\r"},
      {"destination first",
       {{true, dest_no_point}, {false, orig}},
       "",
       "\x01"
       "FMPT 4\r\x01INTL 2:250/10 1:2/3\r"},
      {"one address alone writes no INTL", {{true, dest_no_point}}, "", ""},
      {"a control line starts on a line of its own", {{true, dest}}, "abc", "abc\r\x01TOPT 7\r"},
      {"after a complete line", {{true, dest}}, "abc\r", "abc\r\x01TOPT 7\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    base_->BeginMessage();
    // The text goes in ahead of the addresses because the setters append to it: after "abc" a
    // carriage return is put in first, after "abc\r" none is added.
    base_->PutText(c.before);
    for (const auto& [is_dest, address] : c.calls) {
      if (is_dest) {
        base_->SetDestAddress(address);
      } else {
        base_->SetOrigAddress(address);
      }
    }
    const std::vector<std::uint8_t> bytes = Save();
    ASSERT_EQ(bytes.size(), 191 + c.text.size());
    EXPECT_EQ(Text(bytes, 190, c.text.size()), c.text);
  }
  // The header holds the nets and nodes of the last message.
  const std::vector<std::uint8_t> bytes =
      dir_.ReadBytes(dir_.File(std::to_string(base_->GetMsgNumber()) + ".msg"));
  EXPECT_EQ(DecodeFixed16(&bytes[174]), 250);
  EXPECT_EQ(DecodeFixed16(&bytes[166]), 10);
  // The base itself still knows the zone and point, which have no place in the header words
  // checked above.
  EXPECT_EQ(base_->GetDestAddress(), dest);
}

// Nets and nodes outlive BeginMessage, zones and points do not. A zone left from the previous
// message would make the next destination produce an INTL line with a stale origin.
TEST_F(FidoWriteTest, BeginMessageClearsZonesAndPoints) {
  base_->SetOrigAddress({.zone = 1, .net = 2, .node = 3, .point = 4});
  base_->BeginMessage();
  EXPECT_EQ(base_->GetOrigAddress(), (NetAddress{.zone = 0, .net = 2, .node = 3, .point = 0}));
  // The origin's zone is gone, so a destination alone adds no INTL line.
  base_->SetDestAddress({.zone = 2, .net = 250, .node = 10, .point = 0});
  EXPECT_EQ(Save().size(), 191u);
}

// 190 header bytes and 32811 characters fill indexes 0 to 33000, and the terminator takes 33001.
// The text is then full, so "bc" is dropped whole, without an error, and the last character stays
// 'a'.
TEST_F(FidoWriteTest, TextBeyondTheBufferIsDropped) {
  base_->PutText(std::string(32811, 'a'));
  base_->PutText("bc");
  const std::vector<std::uint8_t> bytes = Save();
  ASSERT_EQ(bytes.size(), 33002u);
  EXPECT_EQ(bytes[33000], 'a');
  EXPECT_EQ(bytes[33001], 0);
}

// A clock that lets another program create files when the save asks for the time, which it
// does after choosing the number and before creating the file.
class MeddlingClock final : public Clock {
 public:
  MeddlingClock(MemoryTree& dir, std::vector<std::string> names)
      : dir_(dir), names_(std::move(names)) {}
  LocalDateTime Now() override {
    for (const std::string& name : names_) {
      dir_.WriteBytes(dir_.File(name), {'D', 'O', 'S'});
    }
    // Emptied after the first call, so that later calls for the time do not write the files again.
    names_.clear();
    return kSaveTime;
  }

 private:
  MemoryTree& dir_;
  std::vector<std::string> names_;
};

// The listing shows 5, so 6 is chosen, and then the clock creates 6.MSG and 7.msg. The save must
// notice both, even where the case differs from the name it would use, and move on to 8.
TEST_F(FidoWriteTest, NumberTakenInTheMeantimeGivesTheNextOne) {
  Touch("5.msg");
  MeddlingClock meddler(dir_, {"6.MSG", "7.msg"});
  // The base needs the meddling clock, so the one made in SetUp is replaced and the path, opening
  // and start of the message are repeated for it.
  Env env{dir_.files(), meddler, dir_.sleeper()};
  base_ = FidoMessageBase::Create(env);
  base_->SetBasePath(dir_.path());
  ASSERT_EQ(base_->OpenBase(), 0);
  base_->BeginMessage();
  base_->PutLine("ours");
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(base_->GetMsgNumber(), 8);
  EXPECT_EQ(DirectoryNames(dir_.path()),
            (std::vector<std::string>{"5.msg", "6.MSG", "7.msg", "8.msg"}));
  // The other program's three bytes are still there, so neither name was opened for writing.
  EXPECT_EQ(dir_.ReadBytes(dir_.File("6.MSG")), (std::vector<std::uint8_t>{'D', 'O', 'S'}));
  EXPECT_EQ(dir_.ReadBytes(dir_.File("7.msg")), (std::vector<std::uint8_t>{'D', 'O', 'S'}));
  EXPECT_EQ(dir_.ReadBytes(dir_.File("8.msg")).size(), 191u + 5);
}

// The order is the guarantee: the data is on disk before the final name exists, so a crash cannot
// leave a half-written message under a number. A link fails when its name is taken, which a rename
// would not. The directory is flushed next so that the new name lasts, and the temporary name goes
// last.
TEST_F(FidoWriteTest, TheMessageIsFlushedBeforeItGetsItsNameAndTheNameBeforeTheSaveReturns) {
  std::vector<std::string> events;
  dir_.files().SetObserver([&](const FileEvent& event) {
    // Temporary names differ from save to save, so a name of 12 characters that starts with "kvot"
    // is replaced by a fixed word before the comparison.
    const auto name = [](const std::string& path) {
      const std::string last = path.substr(path.find_last_of('/') + 1);
      return last.size() == 12 && last.rfind("kvot", 0) == 0 ? std::string("temporary") : last;
    };
    switch (event.kind) {
      case FileEvent::Kind::kCreate:
        events.push_back("create " + name(event.path));
        break;
      case FileEvent::Kind::kWrite:
        events.push_back("write " + name(event.path) + " " + std::to_string(event.bytes.size()));
        break;
      case FileEvent::Kind::kSync:
        events.push_back("flush " + name(event.path));
        break;
      case FileEvent::Kind::kLink:
        events.push_back("link " + name(event.path) + " as " + name(event.new_path));
        break;
      case FileEvent::Kind::kDelete:
        events.push_back("delete " + name(event.path));
        break;
      case FileEvent::Kind::kSyncDirectory:
        events.push_back("flush directory");
        break;
      default:
        events.push_back("other");
    }
  });
  base_->PutLine("text");
  const std::uint16_t result = base_->SaveMessage();
  // The observer refers to the local list, so it is taken away before an assertion can leave the
  // test.
  dir_.files().SetObserver(nullptr);
  ASSERT_EQ(result, 0);
  // 196 is 190 for the header, 5 for "text" with its carriage return and 1 for the zero, all in
  // one write.
  EXPECT_EQ(events, (std::vector<std::string>{"create temporary", "write temporary 196",
                                              "flush temporary", "link temporary as 2.msg",
                                              "flush directory", "delete temporary"}));
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"2.msg"});
}

// Leftovers are recognised by "kvot", four hex digits and ".tmp" in either case. "kvotnote.tmp"
// fits the length but not the digits and stays. A lock on the file marks a save still at work, so
// kvot7777.tmp stays too.
TEST_F(FidoWriteTest, WhatStoppedSavesLeftIsRemovedUnlessASaveHoldsIt) {
  // By a save, and without one.
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "a save" : "no save");
    // The second round starts from an empty directory, otherwise 6.msg from the first would
    // remain.
    for (const std::string& name : DirectoryNames(dir_.path())) {
      dir_.memory().Remove(dir_.File(name));
    }
    Touch("5.msg", "five");
    Touch("kvot1a2b.tmp", "a stopped save");
    Touch("KVOT00FF.TMP", "another one");
    Touch("kvotnote.tmp", "not a name a save gives");
    // A save stopped between its link and its unlink: a second name of 5.msg.
    dir_.memory().Link(dir_.File("5.msg"), dir_.File("kvot5555.tmp"));
    // Stands for a save in progress elsewhere; the file has to stay open and locked until the
    // directory has been compared.
    File held(dir_.files());
    Touch("kvot7777.tmp");
    ASSERT_EQ(held.OpenExisting(dir_.File("kvot7777.tmp"), kReadWriteDenyNone), dos::kOk);
    ASSERT_EQ(held.LockRegion(0, kThroughEndOfFile), dos::kOk);
    if (save) {
      ASSERT_EQ(base_->SaveMessage(), 0);
      EXPECT_EQ(base_->GetMsgNumber(), 6) << "temporary files are no messages";
    } else {
      base_->TidyStoppedSaves();
    }
    std::vector<std::string> left = {"5.msg", "kvot7777.tmp", "kvotnote.tmp"};
    // The expected names are in sorted order, so 6.msg goes in right after 5.msg.
    if (save) left.insert(left.begin() + 1, "6.msg");
    EXPECT_EQ(DirectoryNames(dir_.path()), left);
    // Removing kvot5555.tmp takes away one of two names of the same file; the content must survive
    // under the other.
    const std::vector<std::uint8_t> five = dir_.ReadBytes(dir_.File("5.msg"));
    EXPECT_EQ(std::string(five.begin(), five.end()), "five");
  }
}

// EPERM on the link makes the save fall back to creating the numbered file directly, which still
// must fail if the name exists. With 2.msg present the message becomes 3.
TEST_F(FidoWriteTest, WithoutLinksTheFileIsCreatedExclusivelyAndWrittenInOnePiece) {
  // A file system that cannot give a file a second name (FAT, some network mounts).
  dir_.files().SetStepHook([](FileStep step, const std::string&) {
    return step == FileStep::kLink ? EPERM : 0;  // what FAT answers
  });
  Touch("2.msg");
  int message_writes = 0;
  // Used as a counter: returning 0 lets the write go through.
  dir_.files().SetWriteFault(
      [&](const std::string& path, std::uint64_t, std::size_t, std::size_t*) {
        if (path.ends_with(".msg")) ++message_writes;
        return 0;
      });
  base_->PutLine("ours");
  const std::uint16_t result = base_->SaveMessage();
  dir_.files().SetStepHook(nullptr);
  dir_.files().SetWriteFault(nullptr);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(base_->GetMsgNumber(), 3);
  // Without the link the file is visible under its number while it is written, so header, text and
  // terminator go out together and a reader does not meet a header alone.
  EXPECT_EQ(message_writes, 1);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("3.msg")).size(), 191u + 5);
  EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"2.msg", "3.msg"}));
}

// The four steps of a save fail in turn, and each time the caller gets the same disk error and the
// temporary file is gone. A full disk at the link is a failure, unlike EPERM, which leads to the
// other way of creating the file.
TEST_F(FidoWriteTest, AFailedSaveLeavesNoFileBehind) {
  const struct {
    const char* row;
    FileStep step;
  } cases[] = {{"the temporary file cannot be made", FileStep::kCreate},
               {"the message cannot be written", FileStep::kWrite},
               {"it cannot be flushed", FileStep::kSync},
               {"it cannot get its name", FileStep::kLink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    dir_.files().SetStepHook([&c](FileStep step, const std::string&) {
      return step == c.step ? ENOSPC : 0;  // a full disk
    });
    const std::uint16_t result = base_->SaveMessage();
    dir_.files().SetStepHook(nullptr);
    EXPECT_EQ(result, dos::kDiskWriteError);
    EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{});
  }
}

TEST_F(FidoWriteTest, NameThatIsNoMessageFileIsNeverOverwritten) {
  // A directory named like the next message is not in the listing, but the name is taken.
  dir_.memory().MakeDirectory(dir_.File("2.msg"), 0755);
  // The listing offers 2 as the next number, the attempt to use that name finds it taken, and the
  // save goes on to 3.
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(base_->GetMsgNumber(), 3);
  NameFacts facts;
  ASSERT_EQ(dir_.memory().Facts(dir_.File("2.msg"), /*follow_links=*/false, &facts), 0);
  EXPECT_EQ(facts.kind, NameFacts::Kind::kDirectory);
}

// Numbers are 16 bits wide, so there is none after 65535. The save must not wrap to 0 or look for
// gaps below; it fails and leaves the message number at 0.
TEST_F(FidoWriteTest, FullNumberRangeFailsWithoutWriting) {
  Touch("65535.msg");
  EXPECT_EQ(base_->GetHighMsgNumber(), 65535);
  EXPECT_EQ(base_->SaveMessage(), dos::kFileExists);
  EXPECT_EQ(base_->GetMsgNumber(), 0);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"65535.msg"});
}

// Counting and the highest number treat a missing directory like an empty one, so SaveMessage is
// where a caller learns of it.
TEST_F(FidoWriteTest, MissingDirectoryIsReported) {
  base_->SetBasePath(dir_.File("missing"));
  EXPECT_EQ(base_->GetHighMsgNumber(), 1);
  EXPECT_EQ(base_->CountMessages(), 0);
  EXPECT_EQ(base_->SaveMessage(), dos::kPathNotFound);
}

TEST_F(FidoWriteTest, DirectoryRules) {
  // The first 110 characters are kept and a separator is appended.
  const std::string kept = dir_.path() + "/" + std::string(109 - dir_.path().size(), 'd');
  ASSERT_EQ(kept.size(), 110u);
  dir_.memory().MakeDirectory(kept, 0755);
  base_->SetBasePath(kept + "ignored");
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(DirectoryNames(kept), std::vector<std::string>{"2.msg"});

  // A path with backslashes gets a backslash.
  dir_.memory().MakeDirectory(dir_.File("dos"), 0755);
  base_->SetBasePath(dir_.path() + "\\dos");
  ASSERT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(DirectoryNames(dir_.File("dos")), std::vector<std::string>{"2.msg"});

  // Empty: the current directory.
  dir_.memory().MakeDirectory(dir_.File("current"), 0755);
  // An empty base path is resolved against the working directory, which is moved first so that the
  // file lands in a place of its own.
  ASSERT_EQ(dir_.memory().SetWorkingDirectory(dir_.File("current")), 0);
  base_->SetBasePath("");
  EXPECT_EQ(base_->SaveMessage(), 0);
  EXPECT_EQ(DirectoryNames(dir_.File("current")), std::vector<std::string>{"2.msg"});
}

// The whole name must be digits followed by ".msg" in any case. Leading zeros are allowed and the
// value must lie in 1 to 65535. The 20-digit name is too large even for 64 bits, so it would slip
// through as some other number if the conversion wrapped.
TEST(FidoMessageNumberTest, NamesOfMessageFiles) {
  const struct {
    const char* name;
    int number;  // 0: not a message file
  } cases[] = {
      {"5.msg", 5},
      {"5.MSG", 5},
      {"0005.Msg", 5},
      {"65535.msg", 65535},
      {"1.msg", 1},
      {"README.MSG", 0},
      {"0.msg", 0},
      {"65536.msg", 0},
      {"7.msg.bak", 0},
      {".msg", 0},
      {"5msg", 0},
      {"-5.msg", 0},
      {"5.ms", 0},
      {" 5.msg", 0},
      {"5 .msg", 0},
      {"1e3.msg", 0},
      {"99999999999999999999.msg", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint16_t number = 0;
    EXPECT_EQ(FidoMessageNumber(c.name, &number), c.number != 0);
    // The output is compared only when the name was accepted; nothing is asserted about it
    // otherwise.
    if (c.number != 0) {
      EXPECT_EQ(number, c.number);
    }
  }
}

}  // namespace
}  // namespace kvot::msg
