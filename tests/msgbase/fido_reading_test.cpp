// FidoMessageBase, reading side: header dates, control lines, text, damaged files, seeks, finds,
// rewriting, deleting, counting and the LastRead file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fido_test_support.h"
#include "memory_tree.h"
#include "msgbase/fido_base.h"
#include "msgbase/message_walk.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::MemoryTree;
using testing::StoredMessage;
using testing::StoredMessageBytes;

// Gives each test an empty directory in memory and a base pointed at it. Files are put there as
// raw bytes, so reading is tested without the writing side, apart from the tests that save on
// purpose.
class FidoReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = FidoMessageBase::Create(dir_.env());
    ASSERT_NE(base_, nullptr);
    base_->SetBasePath(dir_.path());
  }

  // A file of the same name is replaced, which lets the table tests use 2.msg for each row.
  void Store(const std::string& name, const StoredMessage& message) {
    dir_.WriteBytes(dir_.File(name), StoredMessageBytes(message));
  }

  // Loads message `number` and reads its text line by line.
  std::vector<std::string> Load(std::int32_t number) {
    // The order matters: LoadHeader works on the current position, and LoadText puts the reading
    // position at the start of the text that the loop then walks.
    base_->SetPosition(number);
    base_->LoadHeader();
    base_->LoadText();
    std::vector<std::string> lines;
    while (!base_->AtTextEnd()) lines.push_back(base_->NextTextLine(79));
    return lines;
  }

  std::vector<std::string> DirectoryNames(const std::string& directory) {
    return dir_.NamesIn(directory);
  }

  MemoryTree dir_;
  std::unique_ptr<FidoMessageBase> base_;
};

// 0x0101 is the private bit 0x0001 and the local bit 0x0100. A line ends at the carriage return,
// and the line feed behind it does not appear in the next line. Text after the last return is
// still given as a line.
TEST_F(FidoReadTest, HeaderFieldsAndText) {
  StoredMessage message;
  message.subject = "Old Questions";
  message.attribute = 0x0101;
  message.text = "Hello\r\nWorld\rlast line without CR";
  Store("2.msg", message);
  EXPECT_EQ(Load(2), (std::vector<std::string>{"Hello", "World", "last line without CR"}));
  EXPECT_EQ(base_->LoadError(), 0);
  EXPECT_EQ(base_->GetFromName(), "Anna Sender");
  EXPECT_EQ(base_->GetToName(), "Bert Receiver");
  EXPECT_EQ(base_->GetSubject(), "Old Questions");
  EXPECT_EQ(base_->GetPostDate(), "12-25-94");
  EXPECT_EQ(base_->GetPostTime(), "10:30");
  EXPECT_TRUE(base_->IsPrivate());
  EXPECT_TRUE(base_->IsLocal());
  EXPECT_FALSE(base_->IsReceived());
  EXPECT_FALSE(base_->IsDeleted());
  EXPECT_EQ(base_->GetMsgNumber(), 2);
}

// Several header layouts are accepted and brought to "MM-DD-YY" and "HH:MM". When the text fits
// none of them, both results are replaced by the fixed pair 09-06-89 and 19:76, even if a part
// such as "25 Dec 94" is readable. A layout that fits but has an unknown month keeps its day, year
// and time and shows month 00.
TEST_F(FidoReadTest, HeaderDateLayouts) {
  const struct {
    const char* row;
    std::string date_text;
    const char* date;
    const char* time;
  } cases[] = {
      {"two blanks before the time", "25 Dec 94  10:30:00", "12-25-94", "10:30"},
      {"one blank before the time", "25 Dec 94 10:30:00", "12-25-94", "10:30"},
      {"weekday first", "Sun 25 Dec 94 10:30", "12-25-94", "10:30"},
      {"numeric with four-digit year", "25-12-1994 10:30", "12-25-94", "10:30"},
      {"blank-padded day and hour", " 5 Jan 95   9:05:00", "01-05-95", "09:05"},
      {"month in any case", "01 fEb 02  00:00:00", "02-01-02", "00:00"},
      {"unknown month reads as 00", "25 Xyz 94  10:30:00", "00-25-94", "10:30"},
      {"empty", "", "09-06-89", "19:76"},
      {"no time", "25 Dec 94", "09-06-89", "19:76"},
      {"letters for the day", "ab Dec 94  10:30:00", "09-06-89", "19:76"},
      {"letters for the minutes", "25-12-1994 10:xx", "09-06-89", "19:76"},
      {"free text", "Christmas 1994", "09-06-89", "19:76"},
      {"slashes", "12/25/94 10:30", "09-06-89", "19:76"},
      {"no zero byte in the field", std::string(20, '7'), "09-06-89", "19:76"},
      {"control bytes", std::string("\x01\x02\x03\x04\xFF", 5), "09-06-89", "19:76"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    StoredMessage message;
    message.date_text = c.date_text;
    Store("2.msg", message);
    Load(2);
    EXPECT_EQ(base_->GetPostDate(), c.date);
    EXPECT_EQ(base_->GetPostTime(), c.time);
  }
}

TEST_F(FidoReadTest, ParseHeaderDateKeepsTheTextsOfAnUnknownLayout) {
  Store("2.msg", {.date_text = "25 Dec 94  10:30:00"});
  Store("3.msg", {.date_text = "25 Dec 94"});
  Load(2);
  base_->SetPosition(3);
  base_->LoadHeader();
  // Message 2 had a good date before this, so the fixed text shows that a load does not keep the
  // previous message's date.
  EXPECT_EQ(base_->GetPostDate(), "09-06-89");
  base_->SetPosition(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->GetPostDate(), "12-25-94");
  // The operation itself changes nothing when the text is no date.
  base_->SetPosition(3);
  base_->LoadHeader();
  const std::string date = base_->GetPostDate();
  // The fallback is put in by the load; the parser by itself just reports false and leaves both
  // texts alone.
  EXPECT_FALSE(base_->ParseHeaderDate());
  EXPECT_EQ(base_->GetPostDate(), date);
}

// Net and node come from the header, zone and point from control lines, which may stand anywhere
// before the terminator. INTL supplies zones and its points are ignored; TOPT sets the
// destination's point and FMPT the origin's. A later line replaces an earlier one, so TOPT 7
// followed by TOPT 0 ends at 0. A control line must begin with ^A at the start of a line: behind
// 128 characters without a return it is ordinary text.
TEST_F(FidoReadTest, ZonesAndPointsFromControlLines) {
  const NetAddress dest{.zone = 2, .net = 250, .node = 10, .point = 7};
  const NetAddress orig{.zone = 1, .net = 2, .node = 3, .point = 4};
  const struct {
    const char* row;
    std::string text;
    NetAddress dest;
    NetAddress orig;
  } cases[] = {
      {"INTL, FMPT and TOPT",
       "\x01INTL 2:250/10 1:2/3\r\x01"
       "FMPT 4\r\x01TOPT 7\rHello\r",
       dest, orig},
      {"in another order, after the body",
       "Hello\r\x01TOPT 7\r\x01"
       "FMPT 4\r\x01INTL 2:250/10 1:2/3\r",
       dest, orig},
      {"INTL with points takes only the zones",
       "\x01INTL 2:250/10.9 1:2/3.9\r",
       {2, 250, 10, 0},
       {1, 2, 3, 0}},
      {"keywords in any case, LF before the ^A",
       "\n\x01intl 2:250/10 1:2/3\r\n\x01topt 7\r",
       {2, 250, 10, 7},
       {1, 2, 3, 0}},
      {"without INTL both zones are the default",
       "\x01TOPT 7\r\x01"
       "FMPT 4\r",
       {1, 250, 10, 7},
       {1, 2, 3, 4}},
      {"INTL without colons gives zone 0", "\x01INTL 250/10 2/3\r", {0, 250, 10, 0}, {0, 2, 3, 0}},
      {"points that do not convert change nothing",
       "\x01TOPT x\r\x01"
       "FMPT\r",
       {1, 250, 10, 0},
       {1, 2, 3, 0}},
      {"point 0 written out", "\x01TOPT 7\r\x01TOPT 0\r", {1, 250, 10, 0}, {1, 2, 3, 0}},
      {"body lines are no control lines",
       "International news\rTOPT 5\rFMPT 6\rINTL 3:3/3 3:3/3\r",
       {1, 250, 10, 0},
       {1, 2, 3, 0}},
      {"a control line after a long line",
       std::string(300, 'x') + "\r\x01TOPT 7\r",
       {1, 250, 10, 7},
       {1, 2, 3, 0}},
      {"the rest of a long line is no line of its own",
       std::string(128, 'x') + "\x01TOPT 7\r",
       {1, 250, 10, 0},
       {1, 2, 3, 0}},
      {"control lines after the terminator are not read",
       std::string("Hello\r\0\x01TOPT 7\r", 15),
       {1, 250, 10, 0},
       {1, 2, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    StoredMessage message;
    // The same header words for all rows, so the differences in the results come from the text
    // alone.
    message.dest_net = 250;
    message.dest_node = 10;
    message.orig_net = 2;
    message.orig_node = 3;
    message.text = c.text;
    Store("2.msg", message);
    Load(2);
    EXPECT_EQ(base_->GetDestAddress(), c.dest);
    EXPECT_EQ(base_->GetOrigAddress(), c.orig);
  }
}

// The default has to be set before the load, which fills it into both addresses when no INTL line
// gives a zone. Here the point still comes from the text.
TEST_F(FidoReadTest, DefaultZone) {
  StoredMessage message;
  message.dest_net = 250;
  message.text = "\x01TOPT 7\r";
  Store("2.msg", message);
  base_->SetDefaultZone(3);
  Load(2);
  EXPECT_EQ(base_->GetDestAddress(), (NetAddress{.zone = 3, .net = 250, .node = 0, .point = 7}));
  EXPECT_EQ(base_->GetOrigAddress(), (NetAddress{.zone = 3, .net = 0, .node = 0, .point = 0}));
}

// Saves with one base and reads with another, so the values can come only from the file and not
// from fields still in memory.
TEST_F(FidoReadTest, WrittenMessagesReadBack) {
  base_->BeginMessage();
  base_->SetFromName("The Votaris");
  base_->SetToName("Sysop");
  base_->SetSubject("Old Questions");
  base_->SetPostDate("06-15-95");
  base_->SetPostTime("21:05");
  base_->SetOrigAddress({.zone = 1, .net = 2, .node = 3, .point = 4});
  base_->SetDestAddress({.zone = 2, .net = 250, .node = 10, .point = 7});
  base_->PutLine("First line");
  base_->PutText("Second line");
  ASSERT_EQ(base_->SaveMessage(), 0);

  const auto reader = FidoMessageBase::Create(dir_.env());
  ASSERT_NE(reader, nullptr);
  reader->SetBasePath(dir_.path());
  // Seeking from 1 finds the first number that exists, which is 2 in a directory that was empty
  // before the save.
  reader->SeekFrom(1);
  ASSERT_TRUE(reader->SeekFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->GetFromName(), "The Votaris");
  EXPECT_EQ(reader->GetToName(), "Sysop");
  EXPECT_EQ(reader->GetSubject(), "Old Questions");
  EXPECT_EQ(reader->GetPostDate(), "06-15-95");
  EXPECT_EQ(reader->GetPostTime(), "21:05");
  // Checked before LoadText: zones and points are already taken from the control lines while the
  // header is loaded.
  EXPECT_EQ(reader->GetOrigAddress(), (NetAddress{.zone = 1, .net = 2, .node = 3, .point = 4}));
  EXPECT_EQ(reader->GetDestAddress(), (NetAddress{.zone = 2, .net = 250, .node = 10, .point = 7}));
  reader->LoadText();
  std::vector<std::string> lines;
  while (!reader->AtTextEnd()) lines.push_back(reader->NextTextLine(79));
  // Origin was set before destination, hence FMPT, TOPT and then INTL. "Second line" was put
  // without a carriage return, so no empty line follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01"
                                             "FMPT 4",
                                             "\x01TOPT 7", "\x01INTL 2:250/10 1:2/3", "First line",
                                             "Second line"}));
}

// A file that opens but is too short is no load error; it is reported by LoadedDamage. Less than
// 190 bytes is header damage, and a full header without a closing zero is text damage. The fields
// that are there can still be read, and the text is one empty line.
TEST_F(FidoReadTest, DamagedFilesReadWithoutHarm) {
  const std::vector<std::uint8_t> full = StoredMessageBytes({.from = std::string(36, 'f'),
                                                             .to = std::string(36, 't'),
                                                             .subject = std::string(72, 's'),
                                                             .date_text = std::string(20, 'd'),
                                                             .text = "text\r"});
  const struct {
    const char* row;
    std::size_t size;
    // Half a header of 100 bytes still has the whole 36-byte sender field, of which 35 characters
    // are given.
    std::string from;
    MessageDamage damage;
  } cases[] = {
      {"empty file", 0, "", MessageDamage::kHeader},
      {"one byte", 1, "f", MessageDamage::kHeader},
      {"half a header", 100, std::string(35, 'f'), MessageDamage::kHeader},
      {"header without its last byte", 189, std::string(35, 'f'), MessageDamage::kHeader},
      {"header only, no closing zero byte", 190, std::string(35, 'f'), MessageDamage::kText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    dir_.WriteBytes(dir_.File("2.msg"),
                    std::vector<std::uint8_t>(full.begin(), full.begin() + c.size));
    EXPECT_EQ(Load(2), std::vector<std::string>{""});
    EXPECT_EQ(base_->LoadError(), 0);
    EXPECT_EQ(base_->LoadedDamage(), c.damage);
    EXPECT_EQ(base_->GetFromName(), c.from);
    EXPECT_EQ(base_->GetPostDate(), "09-06-89");
    EXPECT_EQ(base_->GetPostTime(), "19:76");
  }
  // Header strings that fill their fields end at the field's length.
  dir_.WriteBytes(dir_.File("2.msg"), full);
  // The return ends "text" and the zero byte ends a further, empty line.
  EXPECT_EQ(Load(2), (std::vector<std::string>{"text", ""}));
  EXPECT_EQ(base_->LoadedDamage(), MessageDamage::kNone);
  EXPECT_EQ(base_->GetFromName(), std::string(35, 'f'));
  EXPECT_EQ(base_->GetToName(), std::string(35, 't'));
  EXPECT_EQ(base_->GetSubject(), std::string(71, 's'));
  // No terminator: the text ends with the file, which was cut short.
  dir_.WriteBytes(dir_.File("2.msg"), StoredMessageBytes({.text = "abc", .terminator = false}));
  EXPECT_EQ(Load(2), std::vector<std::string>{"abc"});
  EXPECT_EQ(base_->LoadedDamage(), MessageDamage::kText);
  // A file longer than the buffer may have its zero byte beyond what is read.
  dir_.WriteBytes(dir_.File("2.msg"),
                  StoredMessageBytes({.text = std::string(FidoMessageBase::kBufferSize, 'x')}));
  // With the header added, this file is longer than the buffer. Since the end was not read, a
  // missing terminator cannot be told from one further on, and no damage is reported.
  base_->SetPosition(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadedDamage(), MessageDamage::kNone);
  // A file that is gone, and one that cannot be read.
  base_->SetPosition(3);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadedDamage(), MessageDamage::kHeader);
}

// The search goes on past damaged files and does not stop at them. The 60 bytes of message 4 do
// include the whole recipient, which starts at 36, so it is left out for its damage and not
// because the name differs.
TEST_F(FidoReadTest, FindPassesOverDamagedFiles) {
  Store("2.msg", {.to = "Sysop"});
  dir_.WriteBytes(dir_.File("3.msg"), {});
  const std::vector<std::uint8_t> whole = StoredMessageBytes({.to = "Sysop"});
  dir_.WriteBytes(dir_.File("4.msg"), std::vector<std::uint8_t>(whole.begin(), whole.begin() + 60));
  Store("5.msg", {.to = "Sysop"});
  std::vector<std::int32_t> found;
  for (base_->FindToFirst("SYSOP", ""); base_->FindToFound(); base_->FindToNext()) {
    found.push_back(base_->GetMsgNumber());
  }
  EXPECT_EQ(found, (std::vector<std::int32_t>{2, 5}));
}

// The text fills the indexes up to 33000. A byte or string beyond that reads as zero or empty, and
// a string that starts just before it ends there: from 32998 three characters remain. A word needs
// both of its bytes inside, so at 33000 the result is 0 and not 'x'.
TEST_F(FidoReadTest, HeaderAccessorsStayInsideTheBuffer) {
  StoredMessage message;
  message.text = std::string(32811, 'x');
  Store("2.msg", message);
  base_->SetPosition(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->GetHeaderByte(0), 'A');
  EXPECT_EQ(base_->GetHeaderByte(33000), 'x');
  EXPECT_EQ(base_->GetHeaderByte(33001), 0);
  EXPECT_EQ(base_->GetHeaderByte(65535), 0);
  // Two equal bytes make the word 'x' + 256 * 'x'.
  EXPECT_EQ(base_->GetHeaderWord(32999), 'x' * 257);
  EXPECT_EQ(base_->GetHeaderWord(33000), 0);
  EXPECT_EQ(base_->GetHeaderString(32998, 255), "xxx");
  EXPECT_EQ(base_->GetHeaderString(65535, 255), "");
  EXPECT_EQ(base_->GetHeaderString(0, 4), "Anna");
  // A text position outside the text reads as its end.
  base_->LoadText();
  base_->SetTextPosition(-5);
  EXPECT_EQ(base_->NextTextChar(), 0);
  EXPECT_TRUE(base_->AtTextEnd());
  // Puts the reading position back to the start, so that the large value is tried from the same
  // state as the negative one.
  base_->LoadText();
  base_->SetTextPosition(40000);
  EXPECT_EQ(base_->NextTextChar(), 0);
  EXPECT_TRUE(base_->AtTextEnd());
}

// A missing file clears the names and addresses left from message 2, and the zones become the
// default 1. The post date is kept as the caller set it; the fixed fallback date is for files
// whose date cannot be read.
TEST_F(FidoReadTest, MissingMessage) {
  base_->SetPostDate("01-02-03");
  Store("2.msg", {});
  Load(2);
  base_->SetPostDate("01-02-03");
  EXPECT_EQ(Load(3), std::vector<std::string>{""});
  EXPECT_EQ(base_->LoadError(), kFidoMessageMissing);
  EXPECT_EQ(base_->GetFromName(), "");
  EXPECT_EQ(base_->GetPostDate(), "01-02-03");
  EXPECT_EQ(base_->GetDestAddress(), (NetAddress{.zone = 1}));
  // IsDeleted means that no file exists for the number, whether or not it ever did.
  EXPECT_TRUE(base_->IsDeleted());
}

// Files are looked up by the number in their name and not by a name built from it, so the leading
// zeros of 0007.Msg do not hide it from 7.
TEST_F(FidoReadTest, FilesAreFoundWithoutRegardToCase) {
  Store("5.MSG", {.from = "Upper"});
  Store("0007.Msg", {.from = "Zeros"});
  Load(5);
  EXPECT_EQ(base_->LoadError(), 0);
  EXPECT_EQ(base_->GetFromName(), "Upper");
  Load(7);
  EXPECT_EQ(base_->LoadError(), 0);
  EXPECT_EQ(base_->GetFromName(), "Zeros");
}

// SeekFrom includes its start, while SeekNext and SeekPrevious exclude the current number. Running
// off either end gives position 0, which is what SeekFound reports as false. Files without a
// number are passed over.
TEST_F(FidoReadTest, SeeksOverThePresentNumbers) {
  for (const char* name : {"2.msg", "5.MSG", "9.msg", "README.MSG", "x.msg"}) Store(name, {});
  EXPECT_EQ(base_->CountMessages(), 3);
  base_->SeekFrom(3);
  EXPECT_EQ(base_->GetMsgNumber(), 5);
  base_->SeekNext();
  EXPECT_EQ(base_->GetMsgNumber(), 9);
  EXPECT_TRUE(base_->SeekFound());
  base_->SeekNext();
  EXPECT_EQ(base_->GetMsgNumber(), 0);
  EXPECT_FALSE(base_->SeekFound());

  base_->SetPosition(9);
  base_->SeekPrevious();
  EXPECT_EQ(base_->GetPosition(), 5);
  base_->SeekPrevious();
  EXPECT_EQ(base_->GetPosition(), 2);
  base_->SeekPrevious();
  EXPECT_EQ(base_->GetPosition(), 0);

  const struct {
    std::int32_t from;
    std::int32_t found;
  } seeks[] = {{-100, 2}, {0, 2}, {2, 2}, {6, 9}, {9, 9}, {10, 0}, {INT32_MAX, 0}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.from);
    base_->SeekFrom(s.from);
    EXPECT_EQ(base_->GetMsgNumber(), s.found);
  }
  // One more than INT32_MAX and one less than INT32_MIN cannot be computed in 32 bits, so the seek
  // must handle these positions without wrapping round to a message.
  base_->SetPosition(INT32_MAX);
  base_->SeekNext();
  EXPECT_EQ(base_->GetPosition(), 0);
  base_->SetPosition(INT32_MIN);
  base_->SeekPrevious();
  EXPECT_EQ(base_->GetPosition(), 0);
  base_->SetPosition(INT32_MAX);
  base_->SeekPrevious();
  EXPECT_EQ(base_->GetPosition(), 9);
}

// Matches either of two names without regard to case and passes over messages already marked
// received, which is why 4 is missing from the result. Message 6 is found through the alias.
TEST_F(FidoReadTest, FindsByRecipient) {
  Store("2.msg", {.to = "Bob Smith"});
  Store("3.msg", {.to = "Alice"});
  Store("4.msg", {.to = "bob smith", .attribute = 0x0004});  // received
  Store("5.msg", {.to = "BOB SMITH"});
  Store("6.msg", {.to = "The Alias"});
  Store("7.msg", {.to = ""});
  base_->FindToFirst("bob smith", "the alias");
  std::vector<std::int32_t> found;
  while (base_->FindToFound()) {
    found.push_back(base_->GetMsgNumber());
    base_->FindToNext();
  }
  EXPECT_EQ(found, (std::vector<std::int32_t>{2, 5, 6}));

  // An empty alias is no alias: it does not find the message addressed to nobody.
  base_->FindToFirst("Nobody", "");
  EXPECT_FALSE(base_->FindToFound());
  // Names are compared on their first 35 characters.
  Store("8.msg", {.to = std::string(35, 'n')});
  // The field holds 35 characters, so a longer name could not match its own messages if it were
  // compared whole.
  base_->FindToFirst(std::string(40, 'N'), "");
  EXPECT_EQ(base_->GetMsgNumber(), 8);
}

// The 40004 characters do not fit the buffer. RewriteHeader must therefore change the first 190
// bytes in place; writing the file from memory would cut off "tail". The existing upper-case name
// is used, and no second file 5.msg appears.
TEST_F(FidoReadTest, RewriteKeepsTheOneFileAndItsText) {
  StoredMessage message;
  message.text = std::string(40000, 'x') + "tail";  // longer than the buffer holds
  Store("5.MSG", message);
  const std::vector<std::uint8_t> before = dir_.ReadBytes(dir_.File("5.MSG"));
  base_->SetPosition(5);
  base_->LoadHeader();
  base_->SetReceivedFlag(true);
  base_->SetSubject("Read");
  base_->RewriteHeader();
  EXPECT_EQ(base_->RewriteError(), 0);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"5.MSG"});

  const std::vector<std::uint8_t> after = dir_.ReadBytes(dir_.File("5.MSG"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(DecodeFixed16(&after[186]), 0x0004);
  EXPECT_EQ(std::string(after.begin() + 72, after.begin() + 77), std::string("Read\0", 5));
  EXPECT_TRUE(std::equal(after.begin() + 190, after.end(), before.begin() + 190));
  // Reads the file again, so the flag is seen to have reached the disk and not just the buffer.
  base_->LoadHeader();
  EXPECT_TRUE(base_->IsReceived());
}

// With the file gone, the rewrite creates it from the buffer, under the lower-case name. The text
// comes back although LoadText was not called, because LoadHeader has read it along with the
// header.
TEST_F(FidoReadTest, RewriteOfAVanishedFileWritesItAnew) {
  Store("5.MSG", {.text = "text\r"});
  base_->SetPosition(5);
  base_->LoadHeader();
  base_->DeleteMessage();
  base_->RewriteHeader();
  EXPECT_EQ(base_->RewriteError(), 0);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"5.msg"});
  EXPECT_EQ(dir_.ReadBytes(dir_.File("5.msg")), StoredMessageBytes({.text = "text\r"}));

  // Position 0 stands for no message, so there is no name to create and the rewrite reports an
  // error.
  base_->SetPosition(0);
  base_->RewriteHeader();
  EXPECT_EQ(base_->RewriteError(), dos::kFileNotFound);
}

// Neither IsDeleted nor DeleteMessage needs a loaded header, just the position, and the position
// stays on 5 afterwards. A second delete therefore looks for the same number and finds no file.
TEST_F(FidoReadTest, DeleteRemovesTheFileUnderItsName) {
  Store("5.MSG", {});
  Store("6.msg", {});
  base_->SetPosition(5);
  EXPECT_FALSE(base_->IsDeleted());
  base_->DeleteMessage();
  EXPECT_EQ(base_->DeleteError(), 0);
  EXPECT_TRUE(base_->IsDeleted());
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"6.msg"});
  EXPECT_EQ(base_->CountMessages(), 1);
  base_->DeleteMessage();
  EXPECT_EQ(base_->DeleteError(), dos::kFileNotFound);
}

// The file is an array of 16-bit words, low byte first, indexed by the first argument. Writing 17
// at index 3 puts it at byte 6 and fills the gap before it with zeros. Reading beyond the end or
// at a negative index gives 0, and writing at a negative index leaves the file as it is. 70000 is
// stored as 4464.
TEST_F(FidoReadTest, LastReadRecords) {
  base_->SetLastRead(3, 17);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("LastRead")),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 17, 0}));
  EXPECT_EQ(base_->GetLastRead(3), 17);
  EXPECT_EQ(base_->GetLastRead(0), 0);
  EXPECT_EQ(base_->GetLastRead(10), 0);
  EXPECT_EQ(base_->GetLastRead(-1), 0);

  base_->SetLastRead(1, 70000);
  EXPECT_EQ(base_->GetLastRead(1), 70000 & 0xFFFF);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("LastRead")).size(), 8u);
  base_->SetLastRead(-1, 5);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("LastRead")).size(), 8u);
}

TEST_F(FidoReadTest, LastReadFileOfAnyCase) {
  dir_.WriteBytes(dir_.File("LASTREAD"), {1, 0, 2, 0});
  EXPECT_EQ(base_->GetLastRead(1), 2);
  // Index 2 lies just behind the four existing bytes, so the file grows by one word and keeps its
  // name.
  base_->SetLastRead(2, 3);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"LASTREAD"});
  EXPECT_EQ(dir_.ReadBytes(dir_.File("LASTREAD")), (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0}));
  // A file that ends inside the word gives 0.
  dir_.WriteBytes(dir_.File("LASTREAD"), {1, 0, 2});
  EXPECT_EQ(base_->GetLastRead(1), 0);
}

// Calls the parsing steps one by one. SkipLineLead passes the line feed and the ^A, two
// characters, and stays put when neither is next.
TEST_F(FidoReadTest, OwnLineOperations) {
  Store("2.msg", {.text = "\n\x01TOPT 7\rx\r"});
  base_->SetPosition(2);
  base_->LoadHeader();
  base_->LoadText();
  base_->SkipLineLead();
  EXPECT_EQ(base_->GetTextPosition(), FidoMessageBase::kTextStart + 2);
  EXPECT_EQ(base_->NextTextChar(), 'T');
  base_->SkipLineLead();  // nothing to skip
  EXPECT_EQ(base_->NextTextChar(), 'O');

  // The whole line may be passed with its lead still on it; FMPT goes to the origin's point.
  base_->ParseControlLine(
      "\n\x01"
      "FMPT 12");
  EXPECT_EQ(base_->GetOrigAddress().point, 12);
  base_->ParsePointLine("TOPT  +3 ");
  EXPECT_EQ(base_->GetDestAddress().point, 3);
  base_->ParseIntlLine("INTL 4:1/1 5:1/1");
  EXPECT_EQ(base_->GetDestAddress().zone, 4);
  EXPECT_EQ(base_->GetOrigAddress().zone, 5);
  // The keyword is checked before the numbers are used: a line with the right shape but another
  // name changes no zone.
  base_->ParseIntlLine("MSGID: 6:1/1 7:1/1");
  EXPECT_EQ(base_->GetDestAddress().zone, 4);
}

// Names of every case in one directory, as DOS programs and Linux mail programs leave them: a
// walk finds each file by the name the listing gave, and looks anew for one that has gone or
// changed its case since.
TEST_F(FidoReadTest, AWalkReadsEveryFileWhateverTheCaseOfItsName) {
  const struct {
    const char* name;
    const char* subject;
  } files[] = {{"1.MSG", "one"},     {"2.Msg", "two"},     {"3.msg", "three"}, {"04.MSG", "four"},
               {"5.MSG", "five up"}, {"5.msg", "five"},    {"6.mSg", "six"},   {"007.msg", "seven"},
               {"README.MSG", "-"},  {"kvot0001.tmp", "-"}};
  for (const auto& file : files) {
    StoredMessage message;
    message.subject = file.subject;
    Store(file.name, message);
  }
  std::vector<std::pair<std::int32_t, std::string>> walked;
  // The callback gets the base already loaded with the current message, and returning true asks
  // for the next one.
  ForEachMessage(*base_, 1, [&](MessageBase& base) {
    EXPECT_EQ(base_->LoadError(), 0) << base.GetMsgNumber();
    EXPECT_FALSE(base.IsDeleted()) << base.GetMsgNumber();
    walked.emplace_back(base.GetMsgNumber(), base.GetSubject());
    return true;
  });
  const std::vector<std::pair<std::int32_t, std::string>> expected = {
      {1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, "five"}, {6, "six"}, {7, "seven"}};
  EXPECT_EQ(walked, expected);

  // After the listing: one file changes the case of its name, one goes.
  base_->SeekFrom(1);
  dir_.memory().Rename(dir_.File("2.Msg"), dir_.File("2.MSG"));
  dir_.memory().Remove(dir_.File("3.msg"));
  base_->SetPosition(2);
  // The listed name 2.Msg no longer opens, so the load has to look in the directory again before
  // it calls the message missing.
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadError(), 0);
  EXPECT_EQ(base_->GetSubject(), "two");
  EXPECT_FALSE(base_->IsDeleted());
  base_->SetPosition(3);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadError(), kFidoMessageMissing);
  EXPECT_TRUE(base_->IsDeleted());
  // The search walks the same way.
  base_->FindToFirst("Bert Receiver", "");
  std::vector<std::int32_t> found;
  for (; base_->FindToFound(); base_->FindToNext()) found.push_back(base_->GetMsgNumber());
  EXPECT_EQ(found, (std::vector<std::int32_t>{1, 2, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace kvot::msg
