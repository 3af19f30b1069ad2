// JAM areas: creating, the area lock, building and saving messages, failed saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jam_test_support.h"
#include "msgbase/jam_area_path.h"
#include "msgbase/jam_base.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::AppendField32;
using testing::Field32;
using testing::JamAreaTest;
using testing::kFixedNow;
using testing::ScopedEnvironment;
using testing::Subfield;
using testing::SubfieldsAt;

// A text of `size` bytes made of lines of up to 70 letters, the last byte a CR.
std::string LongText(std::size_t size) {
  // The CR at the end keeps a save from adding a line end of its own, so a test can compare the
  // stored text with this one byte for byte. Inside the text every 71st byte is a CR: bytes 0 to
  // 69 are letters, byte 70 is the CR.
  std::string text;
  // Written as `i + 1 < size` because `size - 1` would wrap round for 0. A size of 0 still gives
  // one byte, the CR.
  for (std::size_t i = 0; i + 1 < size; ++i) {
    text.push_back(i % 71 == 70 ? '\r' : static_cast<char>('a' + i % 26));
  }
  text.push_back('\r');
  return text;
}

using JamCreateTest = JamAreaTest;

// Creates without opening, so what is compared is the work of CreateBase alone. BaseExists is
// asked before and after to show that it goes by the files on disk.
TEST_F(JamCreateTest, NewAreaHasABaseHeaderAndEmptyFilesWithLowerCaseExtensions) {
  auto base = JamMessageBase::Create(env());
  ASSERT_NE(base, nullptr);
  base->SetBasePath(BasePath());
  EXPECT_FALSE(base->BaseExists());
  ASSERT_EQ(base->CreateBase(0, 0), 0);
  EXPECT_TRUE(base->BaseExists());
  EXPECT_EQ(dir_.NamesIn(dir_.path()),
            (std::vector<std::string>{"AREA.jdt", "AREA.jdx", "AREA.jhr", "AREA.jlr"}));

  std::vector<std::uint8_t> expected = {'J', 'A', 'M', 0};
  AppendField32(expected, kFixedNow);   // date created
  AppendField32(expected, 0);           // modification counter
  AppendField32(expected, 0);           // active messages
  AppendField32(expected, 0xFFFFFFFF);  // password CRC
  AppendField32(expected, 1);           // base message number
  // The signature and the five fields make 4 + 5 * 4 = 24 bytes. The zeros up to 1024 are part of
  // the comparison, so a stray value in the rest of the header fails the test too.
  expected.resize(jam::kBaseHeaderSize, 0);
  EXPECT_EQ(Bytes(".jhr"), expected);
  for (const char* extension : {".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(Bytes(extension).empty()) << extension;
  }
}

// The new base header sets the message count and the modification counter from 1 back to 0, while
// the message stays in the other files and behind the header. Tests below that call Open(true)
// again on the same area rely on this: their new messages are appended after the old ones.
TEST_F(JamCreateTest, CreatingAnExistingAreaRewritesOnlyTheBaseHeader) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "Hi", "Text\r"), 0);
  base->CloseBase();
  const auto before = Snapshot();

  ASSERT_EQ(base->CreateBase(0, 0), 0);
  const auto after = Snapshot();
  EXPECT_EQ(after.at("AREA.jdt"), before.at("AREA.jdt"));
  EXPECT_EQ(after.at("AREA.jdx"), before.at("AREA.jdx"));
  EXPECT_EQ(after.at("AREA.jlr"), before.at("AREA.jlr"));
  const std::vector<std::uint8_t>& jhr = after.at("AREA.jhr");
  // Must hold before the std::equal below, which takes its length from the new file and reads as
  // many bytes from the old one.
  ASSERT_EQ(jhr.size(), before.at("AREA.jhr").size());
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kActiveMessages.offset), 0u);
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kModCounter.offset), 0u);
  EXPECT_TRUE(std::equal(jhr.begin() + jam::kBaseHeaderSize, jhr.end(),
                         before.at("AREA.jhr").begin() + jam::kBaseHeaderSize));
}

// The rename stands for an area made by a program that writes upper-case names. On a file system
// that tells cases apart, looking only for the lower-case names would miss the area and create a
// second set of files beside it.
TEST_F(JamCreateTest, AnAreaWithUpperCaseNamesIsUsedUnderTheNamesItHas) {
  {
    // The block destroys the first object before its files are renamed, so the second one has to
    // find them by itself.
    auto base = Open(/*create=*/true);
    ASSERT_EQ(Post(*base, "Ann", "Bob", "Hi", "One\r"), 0);
  }
  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::string upper = extension;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    dir_.memory().Rename(AreaFile(extension), AreaFile(upper));
  }
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(BasePath());
  EXPECT_TRUE(base->BaseExists());
  ASSERT_EQ(base->CreateBase(0, 0), 0);
  ASSERT_EQ(base->OpenBase(), 0);
  ASSERT_EQ(Post(*base, "Cid", "Dee", "Again", "Two\r"), 0);
  // Brings the last-read file into use as well, so that a lower-case .jlr created at this point
  // would show up in the list of names below.
  base->SetLastRead(3, 2);
  EXPECT_EQ(base->GetLastRead(3), 2);
  EXPECT_EQ(dir_.NamesIn(dir_.path()),
            (std::vector<std::string>{"AREA.JDT", "AREA.JDX", "AREA.JHR", "AREA.JLR"}));
  // The first message still counts although CreateBase has written a new base header, because its
  // index record was kept; the second message therefore gets number 2.
  EXPECT_EQ(base->GetHighMsgNumber(), 2);
}

// Three failures told apart by their codes: no file, a .jhr too short for its base header, and a
// missing directory. The short .jhr stands alone here; with messages in the .jdt and .jdx beside
// it the answer would be kAreaDamaged.
TEST_F(JamCreateTest, OpenFailsOnAMissingOrShortArea) {
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(BasePath());
  EXPECT_EQ(base->OpenBase(), dos::kFileNotFound);
  EXPECT_TRUE(dir_.NamesIn(dir_.path()).empty()) << "nothing may be created";

  WriteArea(".jhr", std::vector<std::uint8_t>(500, 0));
  EXPECT_EQ(base->OpenBase(), dos::kReadPastEnd);

  base->SetBasePath(dir_.File("NODIR/AREA"));
  EXPECT_EQ(base->OpenBase(), dos::kPathNotFound);
}

// With empty .jdt and .jdx there is nothing to lose, so a short .jhr counts as no area and
// CreateBase may finish the job. The same damage beside stored messages is refused, as the next
// test shows.
TEST_F(JamCreateTest, ACreationStoppedBeforeItsBaseHeaderIsMadeAgain) {
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(BasePath());
  // A creation stopped while writing the .jhr: the other files are there, the header is not.
  for (const char* extension : {".jdt", ".jdx", ".jlr"}) {
    WriteArea(extension, {});
  }
  WriteArea(".jhr", std::vector<std::uint8_t>(500, 0));
  EXPECT_FALSE(base->BaseExists());
  ASSERT_EQ(base->CreateBase(0, 0), 0);
  EXPECT_TRUE(base->BaseExists());
  ASSERT_EQ(base->OpenBase(), 0);
  // Exactly one header: the 500 bytes left over were replaced. Appending to them would have given
  // 1524.
  EXPECT_EQ(Bytes(".jhr").size(), jam::kBaseHeaderSize);
}

// CreateBase would otherwise write a fresh header over the damage and hide that messages are lost.
// So all the ways in, RefusedBase, OpenToPost, CreateBase and OpenBase, have to give the same code
// and leave the files as they are.
TEST_F(JamCreateTest, AnAreaWithoutAWholeBaseHeaderBesideItsMessagesIsRefusedNotCut) {
  const struct {
    const char* row;
    std::function<void(std::vector<std::uint8_t>*)> damage;  // of the .jhr's bytes
    const char* told;
  } cases[] = {
      {"the .jhr cut to 0 bytes", [](std::vector<std::uint8_t>* jhr) { jhr->clear(); },
       "its .jhr holds 0 bytes, less than a base header of 1024"},
      {"the .jhr cut to 1000 bytes", [](std::vector<std::uint8_t>* jhr) { jhr->resize(1000); },
       "its .jhr holds 1000 bytes, less than a base header of 1024"},
      {"the .jhr only a base header without its signature",
       [](std::vector<std::uint8_t>* jhr) {
         // Cuts off the message headers behind the first 1024 bytes, then spoils the first letter
         // of the signature. The size is now right, so only the signature can give the damage
         // away.
         jhr->resize(jam::kBaseHeaderSize);
         (*jhr)[0] = 0;
       },
       "its .jhr holds a base header without the JAM signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The row before leaves a damaged area, on which Open(true) would be refused, so each row
    // starts from an empty directory.
    for (const std::string& name : dir_.NamesIn(dir_.path())) {
      dir_.memory().Remove(dir_.File(name));
    }
    {
      auto base = Open(/*create=*/true);
      ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "First text\r"), 0);
      ASSERT_EQ(Post(*base, "Ann", "Bob", "Two", "Second text\r"), 0);
    }
    // The damage is done to a copy of the bytes after the block has destroyed the object that
    // posted, so no open area is involved in it.
    std::vector<std::uint8_t> jhr = Bytes(".jhr");
    c.damage(&jhr);
    WriteArea(".jhr", jhr);
    const auto before = Snapshot();

    auto base = JamMessageBase::Create(env());
    base->SetBasePath(BasePath());
    EXPECT_TRUE(base->BaseExists()) << "an area, though a damaged one";
    EXPECT_EQ(base->RefusedBase(), JamMessageBase::kAreaDamaged);
    EXPECT_EQ(base->OpenToPost(), JamMessageBase::kAreaDamaged);
    EXPECT_EQ(base->CreateBase(0, 0), JamMessageBase::kAreaDamaged);
    EXPECT_EQ(base->OpenBase(), JamMessageBase::kAreaDamaged);
    EXPECT_EQ(Snapshot(), before) << "every byte is kept";
    EXPECT_EQ(base->ErrorText(JamMessageBase::kAreaDamaged),
              std::string("the area is damaged: ") + c.told +
                  ", though its .jdt and .jdx hold messages; nothing was changed");
  }
  // Without the .jhr at all.
  dir_.memory().Remove(AreaFile(".jhr"));
  // Works on what the last row left behind: its .jdt and .jdx still hold two messages. They alone
  // make BaseExists answer true, and no new .jhr may appear in place of the removed one.
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(BasePath());
  EXPECT_TRUE(base->BaseExists());
  EXPECT_EQ(base->OpenToPost(), JamMessageBase::kAreaDamaged);
  EXPECT_FALSE(dir_.PathExists(AreaFile(".jhr")));
  EXPECT_EQ(base->ErrorText(JamMessageBase::kAreaDamaged),
            "the area is damaged: its .jhr is missing, though its .jdt and .jdx hold messages; "
            "nothing was changed");
}

// Extensions are appended straight to the base path, so "JAM/" would lead to files named just
// ".jhr" or ".jdt" inside the directory. The rows cover an existing directory with and without a
// separator at the end, one that doesn't exist, and a backslash as the separator.
TEST_F(JamCreateTest, APathThatNamesADirectoryIsNoArea) {
  dir_.memory().MakeDirectory(dir_.File("JAM"), 0755);
  for (const std::string& path :
       {dir_.File("JAM/"), dir_.File("JAM"), dir_.File("NEW/"), dir_.path() + "\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(JamAreaPathProblem(files(), path), kPathNamesADirectory);
    auto base = JamMessageBase::Create(env());
    base->SetBasePath(path);
    EXPECT_EQ(base->RefusedBase(), JamMessageBase::kAreaPathIsDirectory);
    EXPECT_EQ(base->OpenToPost(), JamMessageBase::kAreaPathIsDirectory);
    EXPECT_EQ(base->CreateBase(0, 0), JamMessageBase::kAreaPathIsDirectory);
    EXPECT_EQ(base->ErrorText(JamMessageBase::kAreaPathIsDirectory), kPathNamesADirectory);
  }
  // Catches files made beside the directory, such as JAM.jhr from the path without a separator;
  // the next check looks inside it.
  EXPECT_EQ(dir_.NamesIn(dir_.path()), (std::vector<std::string>{"JAM"}));
  EXPECT_TRUE(dir_.NamesIn(dir_.File("JAM")).empty()) << "no hidden .jhr, .jdt, ...";
  // A base name in a directory, existing or not, and no path at all, are not refused here.
  for (const std::string& path : {dir_.File("JAM/SYSOP"), dir_.File("AREA"), std::string()}) {
    EXPECT_EQ(JamAreaPathProblem(files(), path), "") << path;
  }
}

// The cut falls before the end of the 150-letter directory name, so the files land outside the
// directory made here, under a shortened name. The extension is added after the cut and does not
// count towards the 124 characters.
TEST_F(JamCreateTest, BasePathKeeps124Characters) {
  const std::string directory = dir_.File(std::string(150, 'd'));
  dir_.memory().MakeDirectory(directory, 0755);
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(directory + "/AREA");
  ASSERT_EQ(base->CreateBase(0, 0), 0);
  const std::string kept = (directory + "/AREA").substr(0, 124);
  EXPECT_TRUE(dir_.PathExists(kept + ".jhr")) << kept;
}

using JamSaveTest = JamAreaTest;

// Checks a whole area byte by byte after one save: the text, the index record, the base header,
// and the message header with its subfields. Other tests look only at the fields they are about.
TEST_F(JamSaveTest, FirstMessageOfANewArea) {
  auto base = Open(/*create=*/true);
  base->SetMailKind(kLocalMail);
  base->BeginMessage();
  base->SetFromName("The Votaris");
  base->SetToName("John Doe");
  base->SetSubject("Old Questions");
  base->SetPostDate("12-25-94");
  base->SetPostTime("10:30");
  base->SetCost(7);
  base->SetReplyTo(0);
  base->PutLine("Line one");
  base->PutLine("Line two");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  EXPECT_EQ(base->CountMessages(), 1);
  EXPECT_EQ(base->GetHighMsgNumber(), 1);

  const std::string text = "Line one\rLine two\r";
  const std::vector<std::uint8_t> jdt = Bytes(".jdt");
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), text);

  // An index record is 8 bytes: the CRC of the recipient's name, then the offset of the message
  // header in the .jhr. The first header follows the base header directly, hence 1024.
  std::vector<std::uint8_t> index;
  AppendField32(index, JamStringCrc("John Doe"));
  AppendField32(index, 1024);
  EXPECT_EQ(Bytes(".jdx"), index);

  const std::vector<std::uint8_t> jhr = Bytes(".jhr");
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kModCounter.offset), 1u);
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kActiveMessages.offset), 1u);
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kBaseMessageNumber.offset), 1u);

  // The recipient comes before the sender, although the sender was set first: the order in the
  // file does not depend on the order of the setter calls.
  const std::vector<Subfield> subfields = {
      {3, "John Doe"}, {2, "The Votaris"}, {6, "Old Questions"}};
  std::uint32_t subfield_length = 0;
  // Each subfield has 8 bytes of its own header before its data: (8 + 8) + (8 + 11) + (8 + 13) =
  // 56, which makes the .jhr 1024 + 76 + 56 = 1156 bytes long.
  for (const Subfield& s : subfields) subfield_length += 8 + s.data.size();
  // These 8 bytes and the 17 fields of 4 bytes that follow make up the 76 bytes of the fixed
  // header, compared below as bytes 1024 to 1099.
  std::vector<std::uint8_t> fixed = {'J', 'A', 'M', 0, 1, 0, 0, 0};
  AppendField32(fixed, subfield_length);
  AppendField32(fixed, 0);           // times read
  AppendField32(fixed, 0xFFFFFFFF);  // MSGID CRC
  AppendField32(fixed, 0xFFFFFFFF);  // REPLY CRC
  AppendField32(fixed, 0);           // reply-to
  AppendField32(fixed, 0);           // first reply
  AppendField32(fixed, 0);           // next reply
  AppendField32(fixed, 788351400);   // date written
  AppendField32(fixed, 0);           // date received
  AppendField32(fixed, kFixedNow);   // date processed
  AppendField32(fixed, 1);           // message number
  AppendField32(fixed, 0x00800000);  // attribute
  AppendField32(fixed, 0);           // attribute 2
  AppendField32(fixed, 0);           // text offset
  AppendField32(fixed, static_cast<std::uint32_t>(text.size()));
  AppendField32(fixed, 0xFFFFFFFF);  // password CRC
  AppendField32(fixed, 7);           // cost
  ASSERT_EQ(jhr.size(), 1024 + 76 + subfield_length);
  EXPECT_EQ(std::vector<std::uint8_t>(jhr.begin() + 1024, jhr.begin() + 1100), fixed);
  EXPECT_EQ(SubfieldsAt(jhr, 1024), subfields);
}

TEST_F(JamSaveTest, SecondMessageFollowsTheFirst) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "First\r"), 0);
  const std::size_t first_header_end = Bytes(".jhr").size();
  ASSERT_EQ(Post(*base, "Cid", "", "Two", "Second\r"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);
  EXPECT_EQ(base->CountMessages(), 2);

  const std::vector<std::uint8_t> jhr = Bytes(".jhr");
  const std::vector<std::uint8_t> jdx = Bytes(".jdx");
  // Two records of 8 bytes. The second one starts at offset 8, so this has to hold before the
  // fields at 8 and 12 mean anything.
  ASSERT_EQ(jdx.size(), 16u);
  EXPECT_EQ(Field32(jdx, 8), 0xFFFFFFFFu) << "no recipient: the CRC of the empty name";
  EXPECT_EQ(Field32(jdx, 12), first_header_end);
  EXPECT_EQ(Field32(jhr, first_header_end + jam::MessageHeader::kTextOffset.offset), 6u);
  EXPECT_EQ(Field32(jhr, first_header_end + jam::MessageHeader::kMessageNumber.offset), 2u);
  // An empty recipient leaves no subfield 3 at all, not one of length 0.
  EXPECT_EQ(SubfieldsAt(jhr, first_header_end), (std::vector<Subfield>{{2, "Cid"}, {6, "Two"}}));
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kModCounter.offset), 2u);
}

// The sizes lie on both sides of the 4000 characters kept in memory and of twice that, where a
// slip at the border would lose or repeat a byte. 70000 is more than 16 bits can hold: a length
// cut to 16 bits would be stored as 4464.
TEST_F(JamSaveTest, TextsAroundTheInMemoryLimitAreStoredAsPut) {
  for (std::size_t size : {3999u, 4000u, 4001u, 8000u, 8001u, 12002u, 70000u}) {
    SCOPED_TRACE("text of " + std::to_string(size) + " bytes");
    // With the old files gone, the text starts at 0 in the .jdt and the header at 1024 in the .jhr
    // for each size.
    RemoveArea();
    auto base = Open(/*create=*/true);
    const std::string text = LongText(size);
    ASSERT_EQ(Post(*base, "Ann", "Bob", "Long", text), 0);
    const std::vector<std::uint8_t> jdt = Bytes(".jdt");
    EXPECT_EQ(std::string(jdt.begin(), jdt.end()), text);
    EXPECT_EQ(Field32(Bytes(".jhr"), 1024 + jam::MessageHeader::kTextLength.offset), size);
  }
}

// Covers the three ends a long message can have: saved, dropped with its object, and refused
// because the spill file cannot be made. TMPDIR decides where the spill file goes, which lets the
// test watch that directory and later point it at one that does not exist.
TEST_F(JamSaveTest, SpillFileStartsAtThe4001stCharacterAndLeavesNothingBehind) {
  const std::string scratch = "/scratch";
  dir_.memory().MakeDirectories(scratch);
  {
    ScopedEnvironment tmpdir("TMPDIR", scratch);
    auto base = Open(/*create=*/true);
    base->BeginMessage();
    base->PutText(LongText(9000));
    EXPECT_TRUE(dir_.NamesIn(scratch).empty()) << "the spill file has no name";
    ASSERT_EQ(base->SaveMessage(), 0);
    // 5000 characters are over the limit again, so there is a spill file in use when the object is
    // destroyed.
    base->BeginMessage();
    base->PutText(LongText(5000));
    base.reset();  // destroyed without saving
    EXPECT_TRUE(dir_.NamesIn(scratch).empty());
  }
  // Where no spill file can be made, 4000 characters still save and 4001 fail, changing nothing.
  ScopedEnvironment tmpdir("TMPDIR", dir_.File("missing"));
  auto base = Open();
  // The text already ends in CR, so no line end is added and it stays at exactly 4000 characters.
  ASSERT_EQ(Post(*base, "Ann", "Bob", "Fits", LongText(4000)), 0);
  const auto before = Snapshot();
  // Post hands on only what SaveMessage returns, so a failed spill must surface there and not go
  // unnoticed. Had the save gone on, a shortened text would be stored as if it were whole.
  EXPECT_EQ(Post(*base, "Ann", "Bob", "Too long", LongText(4001)), dos::kPathNotFound);
  EXPECT_EQ(base->Error(), dos::kPathNotFound);
  EXPECT_EQ(Snapshot(), before);
}

// CR LF is added unless the text is empty or already ends in CR or CR LF. A lone LF is not taken
// as a line end: "Hello\n", 6 bytes, is stored as 8.
TEST_F(JamSaveTest, LineEndAddedOnlyWhenTheTextDoesNotEndWithCr) {
  const struct {
    const char* row;
    std::string text;
    std::string stored;
  } cases[] = {
      {"ends with CR", "Hello\r", "Hello\r"},
      {"no line end", "Hello", "Hello\r\n"},
      {"CR then LF", "Hello\r\n", "Hello\r\n"},
      {"LF only", "Hello\n", "Hello\n\r\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto base = Open(/*create=*/true);
    // The .jdt keeps the texts of the earlier rows, so this row's text is what follows its old
    // size.
    const std::size_t before = Bytes(".jdt").size();
    ASSERT_EQ(Post(*base, "Ann", "Bob", "Hi", c.text), 0);
    const std::vector<std::uint8_t> jdt = Bytes(".jdt");
    EXPECT_EQ(std::string(jdt.begin() + before, jdt.end()), c.stored);
  }
}

// Names keep 65 characters and the subject 100. Longer values are cut without an error, and the
// save still succeeds.
TEST_F(JamSaveTest, NamesAndSubjectAreCutToTheirFields) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, std::string(80, 'f'), std::string(70, 't'), std::string(120, 's'), "x\r"),
            0);
  EXPECT_EQ(SubfieldsAt(Bytes(".jhr"), 1024),
            (std::vector<Subfield>{
                {3, std::string(65, 't')}, {2, std::string(65, 'f')}, {6, std::string(100, 's')}}));
}

// Subfields from control lines come first, although the line is put after the names are set. For a
// file request the subject is stored as subfield 11, the file name, in place of 6. The destination
// address stands before the origin, and the parts of the origin that were not set are written as
// 0.
TEST_F(JamSaveTest, AddressesFileRequestAndControlLinesInTheirOrder) {
  auto base = Open(/*create=*/true);
  base->BeginMessage();
  base->SetFromName("Ann");
  base->SetToName("Bob");
  base->SetSubject("FILES.ZIP");
  base->SetFileRequestFlag(true);
  base->SetOrigAddress(NetAddress{.point = 5});
  base->SetDestAddress(NetAddress{.zone = 2, .net = 250, .node = 10, .point = 7});
  base->PutControlLine("\x01MSGID: 1:2/3 1234abcd");
  base->PutLine("Body");
  ASSERT_EQ(base->SaveMessage(), 0);
  const std::vector<std::uint8_t> jhr = Bytes(".jhr");
  EXPECT_EQ(SubfieldsAt(jhr, 1024), (std::vector<Subfield>{{4, "1:2/3 1234abcd"},
                                                           {3, "Bob"},
                                                           {2, "Ann"},
                                                           {11, "FILES.ZIP"},
                                                           {1, "2:250/10.7"},
                                                           {0, "0:0/0.5"}}));
  // 0x1000 is the file request and 0x00800000 is local mail. SetMailKind was not called, so a new
  // object builds local mail by default.
  EXPECT_EQ(Field32(jhr, 1024 + jam::MessageHeader::kAttribute.offset), 0x00801000u);
  const std::vector<std::uint8_t> jdt = Bytes(".jdt");
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), "Body\r") << "control lines stay out of the text";
}

// Known lines lose their keyword and get a subfield id of their own; the INTL, TOPT and FMPT lines
// leave no subfield. Any other line in the table is kept whole under 2000, without its leading
// \x01 and outer blanks. Keywords are matched by case.
TEST_F(JamSaveTest, ControlLinesBecomeSubfields) {
  // Where the keyword starts with F, the literal is split after \x01: in one piece the compiler
  // would read "\x01F" as the single character 0x1F.
  const struct {
    std::string line;
    std::vector<Subfield> subfields;
    // 0xFFFFFFFF stands for no such line. Otherwise the CRC is taken over the text as stored: for
    // 120 characters of MSGID it covers the 100 that are kept.
    std::uint32_t msgid_crc;
    std::uint32_t reply_crc;
  } cases[] = {
      {"\x01MSGID: 1:2/3 1234abcd",
       {{4, "1:2/3 1234abcd"}},
       JamStringCrc("1:2/3 1234abcd"),
       0xFFFFFFFF},
      {"\x01REPLY: 1:2/3 5678", {{5, "1:2/3 5678"}}, 0xFFFFFFFF, JamStringCrc("1:2/3 5678")},
      {"\x01REPLY:1:2/3 5678", {{5, "1:2/3 5678"}}, 0xFFFFFFFF, JamStringCrc("1:2/3 5678")},
      {"\x01PID: KVOT 1.10", {{7, "KVOT 1.10"}}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01PID: " + std::string(50, 'p'), {{7, std::string(40, 'p')}}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01MSGID: " + std::string(120, 'm'),
       {{4, std::string(100, 'm')}},
       JamStringCrc(std::string(100, 'm')),
       0xFFFFFFFF},
      {"\x01PATH: 250/10 251/1", {{2002, "250/10 251/1"}}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01INTL 2:250/10 1:2/3", {}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01TOPT 4", {}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01"
       "FMPT 7",
       {},
       0xFFFFFFFF,
       0xFFFFFFFF},
      {"\x01"
       "FLAGS DIR",
       {{2000, "FLAGS DIR"}},
       0xFFFFFFFF,
       0xFFFFFFFF},
      {"  TZUTC: 0100  ", {{2000, "TZUTC: 0100"}}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"\x01msgid: lower case is not MSGID",
       {{2000, "msgid: lower case is not MSGID"}},
       0xFFFFFFFF,
       0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto base = Open(/*create=*/true);
    // Headers of earlier rows remain in the .jhr, so the new one starts at its old end: 1024 in
    // the first row, further on in the later ones.
    const std::size_t offset = Bytes(".jhr").size();
    base->BeginMessage();
    base->PutControlLine(c.line);
    ASSERT_EQ(base->SaveMessage(), 0);
    const std::vector<std::uint8_t> jhr = Bytes(".jhr");
    EXPECT_EQ(SubfieldsAt(jhr, offset), c.subfields);
    EXPECT_EQ(Field32(jhr, offset + jam::MessageHeader::kMsgIdCrc.offset), c.msgid_crc);
    EXPECT_EQ(Field32(jhr, offset + jam::MessageHeader::kReplyCrc.offset), c.reply_crc);
    // Control lines do not count as text, and an empty text gets no line end, so the length stays
    // 0.
    EXPECT_EQ(Field32(jhr, offset + jam::MessageHeader::kTextLength.offset), 0u);
  }
}

// The subfields of one message must stay below 4000 bytes in total, their 8-byte headers included.
// One that would reach the limit is left out, and the save still returns 0, so a caller does not
// learn of it from the result.
TEST_F(JamSaveTest, SubfieldsThatWouldFill4000BytesAreDropped) {
  const struct {
    const char* row;
    std::string second;
    bool kept;
  } cases[] = {
      {"8 + 2 more make 4000: dropped", "AB", false},
      {"8 + 1 more make 3999: kept", "A", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto base = Open(/*create=*/true);
    const std::size_t offset = Bytes(".jhr").size();
    base->BeginMessage();
    base->PutControlLine("\x01" + std::string(3982, 'x'));  // 8 + 3982 = 3990 bytes
    base->PutControlLine("\x01" + c.second);
    // "Bob" needs 8 + 3 = 11 bytes, and 3990 + 11 is already 4001. Control lines take their room
    // first, so even the recipient can be lost to them.
    base->SetToName("Bob");  // no room left for it either way
    ASSERT_EQ(base->SaveMessage(), 0);
    const std::vector<Subfield> subfields = SubfieldsAt(Bytes(".jhr"), offset);
    std::vector<Subfield> expected = {{2000, std::string(3982, 'x')}};
    if (c.kept) expected.push_back({2000, c.second});
    EXPECT_EQ(subfields, expected);
  }
}

// The digits are taken by position, so a different separator changes nothing. Two-digit years from
// 80 belong to the 1900s and 79 to 2079. Letters in place of digits give 0, as does a missing
// minute.
TEST_F(JamSaveTest, DateWrittenFromThePostDateAndTime) {
  const struct {
    const char* date;
    const char* time;
    DateTimeFields fields;
  } cases[] = {
      {"12-25-94", "10:30", {1994, 12, 25, 10, 30, 0}},
      {"01-01-79", "00:00", {2079, 1, 1, 0, 0, 0}},
      {"01-01-80", "23:59", {1980, 1, 1, 23, 59, 0}},
      {"06/15/95", "21.05", {1995, 6, 15, 21, 5, 0}},  // separators are not looked at
      {"xx-15-95", "9", {1995, 0, 15, 9, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    auto base = Open(/*create=*/true);
    const std::size_t offset = Bytes(".jhr").size();
    base->BeginMessage();
    base->SetPostDate(c.date);
    base->SetPostTime(c.time);
    ASSERT_EQ(base->SaveMessage(), 0);
    // The expected value goes through the same conversion, so the row with month 0 checks the
    // fields that were read, not which date they ought to mean. January 2079 is about 3.44 billion
    // seconds after 1970: too much for a signed 32-bit number, but within the unsigned field.
    EXPECT_EQ(Field32(Bytes(".jhr"), offset + jam::MessageHeader::kDateWritten.offset),
              static_cast<std::uint32_t>(DateTimeFieldsToUnix(c.fields)));
  }
}

// BeginMessage fills in the date and time from the clock, which is why the tests that want another
// date set it after that call.
TEST_F(JamSaveTest, BeginMessageDatesTheMessageNow) {
  auto base = Open(/*create=*/true);
  base->BeginMessage();
  EXPECT_EQ(base->GetPostDate(), "12-25-94");
  EXPECT_EQ(base->GetPostTime(), "10:30");
}

// Each flag is saved with kind 7, which sets no bit of its own, so the whole attribute must equal
// the flag's bit. A neighbouring bit set by mistake would fail the comparison.
TEST_F(JamSaveTest, MailKindAndFlagsSetTheirBits) {
  const struct {
    const char* row;
    std::uint8_t kind;
    void (JamMessageBase::*set)(bool);
    bool (JamMessageBase::*is)() const;
    std::uint32_t attribute;
  } cases[] = {
      {"local mail", kLocalMail, nullptr, nullptr, 0x00800000},
      {"echo mail", kEchoMail, nullptr, nullptr, 0x01000000},
      {"net mail", kNetMail, nullptr, nullptr, 0x02000000},
      {"unknown kind", 7, nullptr, nullptr, 0},
      {"local", 7, &JamMessageBase::SetLocalFlag, &JamMessageBase::IsLocal, 0x1},
      {"private", 7, &JamMessageBase::SetPrivateFlag, &JamMessageBase::IsPrivate, 0x4},
      {"received", 7, &JamMessageBase::SetReceivedFlag, &JamMessageBase::IsReceived, 0x8},
      {"sent", 7, &JamMessageBase::SetSentFlag, &JamMessageBase::IsSent, 0x10},
      {"kill sent", 7, &JamMessageBase::SetKillSentFlag, &JamMessageBase::IsKillSent, 0x20},
      {"crash", 7, &JamMessageBase::SetCrashFlag, &JamMessageBase::IsCrash, 0x100},
      {"file request", 7, &JamMessageBase::SetFileRequestFlag, &JamMessageBase::IsFileRequest,
       0x1000},
      {"file attach", 7, &JamMessageBase::SetFileAttachFlag, &JamMessageBase::IsFileAttach, 0x2000},
      {"receipt request", 7, &JamMessageBase::SetReceiptRequestFlag,
       &JamMessageBase::IsReceiptRequest, 0x10000},
      {"audit request", 7, &JamMessageBase::SetAuditRequestFlag, &JamMessageBase::IsAuditRequest,
       0x20000},
      {"is receipt: no such bit", 7, &JamMessageBase::SetIsReceiptFlag, &JamMessageBase::IsReceipt,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto base = Open(/*create=*/true);
    const std::size_t offset = Bytes(".jhr").size();
    base->SetMailKind(c.kind);
    base->BeginMessage();
    // The rows about mail kinds have no setter. For the others the flag goes on, off and on again,
    // which shows that clearing works and still leaves it set for the save.
    if (c.set != nullptr) {
      (base.get()->*c.set)(true);
      // A row with attribute 0 names a flag that has no bit in the header: setting it has no
      // effect, and asking for it answers false.
      EXPECT_EQ((base.get()->*c.is)(), c.attribute != 0);
      (base.get()->*c.set)(false);
      EXPECT_FALSE((base.get()->*c.is)());
      (base.get()->*c.set)(true);
    }
    ASSERT_EQ(base->SaveMessage(), 0);
    EXPECT_EQ(Field32(Bytes(".jhr"), offset + jam::MessageHeader::kAttribute.offset), c.attribute);
    // Asked in every row, so the answer does not depend on the mail kind or the flags.
    EXPECT_TRUE(base->IsEchoed());
  }
}

// A message's number is the base message number plus its position in the index, counted from 0.
// With an empty index the highest number is therefore 50 - 1 = 49, and the first message gets 50.
TEST_F(JamSaveTest, FirstNumberFollowsTheBaseMessageNumber) {
  auto base = Open(/*create=*/true);
  base->CloseBase();
  std::vector<std::uint8_t> jhr = Bytes(".jhr");
  testing::SetField32(jhr, jam::BaseHeader::kBaseMessageNumber.offset, 50);
  WriteArea(".jhr", jhr);
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(base->GetHighMsgNumber(), 49);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "Hi", "x\r"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 50);
}

// 8 + 3 = 11 bytes hold one whole record, so the highest number stays 1. The new record goes to
// offset 8, over the three stray bytes; appended at 11 it would be out of step with the 8-byte
// records, and so would those after it.
TEST_F(JamSaveTest, IndexThatEndsInPartOfARecordGetsTheNewRecordAtTheBoundary) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "x\r"), 0);
  std::vector<std::uint8_t> jdx = Bytes(".jdx");
  jdx.insert(jdx.end(), {0xEE, 0xEE, 0xEE});
  WriteArea(".jdx", jdx);
  EXPECT_EQ(base->GetHighMsgNumber(), 1);
  const std::size_t header_offset = Bytes(".jhr").size();
  ASSERT_EQ(Post(*base, "Ann", "Cid", "Two", "y\r"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);
  const std::vector<std::uint8_t> after = Bytes(".jdx");
  ASSERT_EQ(after.size(), 16u);
  EXPECT_EQ(Field32(after, 8), JamStringCrc("Cid"));
  EXPECT_EQ(Field32(after, 12), header_offset);
}

// The stray record must not use up a number. The message takes it over as record 2, and its header
// is written at just the offset the record already named.
TEST_F(JamSaveTest, AnIndexRecordLeftWithoutItsHeaderIsTakenByTheNextMessage) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "x\r"), 0);
  // A save stopped after its index record: the record points at the end of the .jhr.
  std::vector<std::uint8_t> jdx = Bytes(".jdx");
  const std::size_t header_offset = Bytes(".jhr").size();
  AppendField32(jdx, JamStringCrc("Cid"));
  AppendField32(jdx, static_cast<std::uint32_t>(header_offset));
  WriteArea(".jdx", jdx);

  ASSERT_EQ(Post(*base, "Ann", "Cid", "Two", "y\r"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);
  const std::vector<std::uint8_t> after = Bytes(".jdx");
  ASSERT_EQ(after.size(), 16u);  // one record for the new message, not two
  EXPECT_EQ(Field32(after, 12), header_offset);
  EXPECT_EQ(base->GetHighMsgNumber(), 2);
}

// With one record in the index the next number would be 0xFFFFFFFF + 1, which wraps to 0 in 32
// bits. The save has to notice this and leave the files, text included, as they were.
TEST_F(JamSaveTest, ASaveThatWouldPassTheLastNumberIsRefused) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "x\r"), 0);
  base->CloseBase();
  std::vector<std::uint8_t> jhr = Bytes(".jhr");
  testing::SetField32(jhr, jam::BaseHeader::kBaseMessageNumber.offset, 0xFFFFFFFF);
  WriteArea(".jhr", jhr);
  const auto before = Snapshot();
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(Post(*base, "Ann", "Cid", "Two", "y\r"), kNoMessageNumberLeft);
  EXPECT_EQ(Snapshot(), before);
}

using JamLockTest = JamAreaTest;

// A second handle on the .jhr tries to lock byte 0, and its result tells whether the area lock is
// held. The first LockBase reads the base header, the inner pair only counts, and the last
// UnlockBase writes the header back and releases the lock.
TEST_F(JamLockTest, LockNestsAndOnlyTheOutermostUnlockWritesAndReleases) {
  auto base = Open(/*create=*/true);
  File other(files());
  ASSERT_EQ(other.OpenExisting(AreaFile(".jhr"), kReadWriteDenyNone), 0);
  ASSERT_TRUE(base->LockBase());
  ASSERT_TRUE(base->LockBase());
  EXPECT_EQ(other.LockRegion(0, 1), dos::kLockViolation);

  // Another program changes a reserved byte of the base header meanwhile.
  std::vector<std::uint8_t> changed = Bytes(".jhr");
  // Byte 100 lies behind the 24 bytes of known fields, so the change upsets no count while it
  // shows which copy of the header ends up in the file.
  changed[100] = 0x5A;
  WriteArea(".jhr", changed);

  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(other.LockRegion(0, 1), dos::kLockViolation) << "still held after the inner unlock";
  EXPECT_EQ(Bytes(".jhr"), changed) << "the inner unlock writes nothing";

  EXPECT_TRUE(base->UnlockBase());
  // The other program's change is lost here: whoever writes the base header without holding the
  // lock has it overwritten by the holder's copy.
  EXPECT_EQ(Bytes(".jhr")[100], 0) << "the outer unlock writes the copy read under the lock";
  EXPECT_EQ(other.LockRegion(0, 1), 0) << "released";
  EXPECT_EQ(other.UnlockRegion(0, 1), 0);
  EXPECT_FALSE(base->UnlockBase()) << "not held";
}

// A save that cannot get the lock tries again for a limited time and then gives up with an error,
// without having written its text or index record first.
TEST_F(JamLockTest, SaveWhileAnotherHandleHoldsTheLockReturns5AndChangesNoFile) {
  auto base = Open(/*create=*/true);
  ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "x\r"), 0);
  File other(files());
  ASSERT_EQ(other.OpenExisting(AreaFile(".jhr"), kReadWriteDenyNone), 0);
  ASSERT_EQ(other.LockRegion(0, 1), 0);
  const auto before = Snapshot();

  EXPECT_EQ(Post(*base, "Cid", "Dee", "Two", "y\r"), dos::kAccessDenied);
  EXPECT_EQ(Snapshot(), before);
  // The wait is bounded: 150 sleeps of 100 each, 15000 in all, before the save reports failure.
  EXPECT_EQ(sleeper_.sleeps().size(), 150u);
  EXPECT_EQ(sleeper_.total(), 150u * 100u);

  // An area whose lock is held can still be opened: the base header is read past byte 0.
  auto reader = Open();
  EXPECT_EQ(reader->CountMessages(), 1);

  ASSERT_EQ(other.UnlockRegion(0, 1), 0);
  // The same object can post again once the lock is free, and the number 2 shows that the failed
  // save used none up.
  EXPECT_EQ(Post(*base, "Cid", "Dee", "Two", "y\r"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);
}

// A message can be built without an open area, so the error has to come from SaveMessage, which
// must not create the area's files on its own.
TEST_F(JamLockTest, SaveOnAnAreaThatIsNotOpenFails) {
  auto base = JamMessageBase::Create(env());
  base->SetBasePath(BasePath());
  base->BeginMessage();
  base->PutLine("x");
  EXPECT_NE(base->SaveMessage(), 0);
  EXPECT_TRUE(dir_.NamesIn(dir_.path()).empty());
}

}  // namespace
}  // namespace kvot::msg
