// JAM areas: positioning, headers, text, the search by recipient, header rewrite, deletion,
// last-read records, and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "jam_test_support.h"
#include "msgbase/jam_base.h"
#include "msgbase/message_walk.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "string_message_base.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::AppendField32;
using testing::Field32;
using testing::JamAreaTest;
using testing::SetField32;

// One display line together with whether it was broken by the width rather than ended by the text.
// The defaulted comparison lets a whole vector of lines be checked with one EXPECT_EQ.
struct Line {
  std::string text;
  bool wrapped;
  bool operator==(const Line&) const = default;
};

// GoogleTest picks this operator up to print both vectors when a comparison of lines fails;
// without it a Line would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{\"" << line.text << "\", " << (line.wrapped ? "wrapped" : "not wrapped") << "}";
}

// Every display line of the loaded text.
std::vector<Line> ReadLines(MessageBase& base, std::uint16_t width) {
  // The text must have been loaded first: reading starts at the current text position, so a second
  // call without another LoadText finds the text already at its end.
  std::vector<Line> lines;
  // The guard ends the loop if the cursor stops advancing before the end of the text, so that such
  // a failure shows up as a wrong list instead of a hanging test.
  for (std::size_t guard = 0; !base.AtTextEnd() && guard < 100000; ++guard) {
    // The line is taken before LastLineWrapped is asked, because that answer belongs to the line
    // just returned.
    std::string text = base.NextTextLine(width);
    lines.push_back({std::move(text), base.LastLineWrapped()});
  }
  return lines;
}

// Fixture for the reading tests. Messages are posted through one object and usually read through a
// second one from Open(), so that what is checked comes from the files and not from the writer's
// memory.
class JamReadTest : public JamAreaTest {
 protected:
  // Saves a message with the given recipient and flags; returns its header offset.
  std::size_t PostTo(JamMessageBase& base, const std::string& to, bool received = false,
                     const std::string& text = "Text\r") {
    // A save appends its header, so the size of the .jhr before the save is the place where the
    // new header will start. Callers add field offsets to it to check or change single fields on
    // disk.
    const std::size_t offset = Bytes(".jhr").size();
    base.BeginMessage();
    base.SetFromName("Sender");
    base.SetToName(to);
    // The subject is derived from the recipient, so each posted message can be told apart by
    // either field.
    base.SetSubject("About " + to);
    base.SetReceivedFlag(received);
    base.PutText(text);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(base.SaveMessage(), 0);
    return offset;
  }

  // Runs the search from the first match to the last and gives the positions in ascending order.
  // It moves the reader: when the search runs out, the reader stands one past the last message.
  std::vector<std::int32_t> FindAll(JamMessageBase& base, const std::string& name,
                                    const std::string& alias) {
    std::vector<std::int32_t> found;
    base.FindToFirst(name, alias);
    // The limit keeps a search that does not advance from looping forever. It also means that a
    // test may not expect more than 100 matches.
    while (base.FindToFound() && found.size() < 100) {
      found.push_back(base.GetPosition());
      base.FindToNext();
    }
    return found;
  }
};

// Seeking where no message exists keeps the asked position, and only SeekFound tells that nothing
// is there. Loading a header at such a place is no error and leaves the fields empty.
TEST_F(JamReadTest, SeekOnAnEmptyArea) {
  auto base = Open(/*create=*/true);
  base->SeekFrom(1);
  EXPECT_EQ(base->GetPosition(), 1);
  EXPECT_FALSE(base->SeekFound());
  base->LoadHeader();
  EXPECT_EQ(base->Error(), 0);
  EXPECT_EQ(base->GetFromName(), "");
}

// The two ends of the area are positions of their own: with messages 1 to 3 a forward walk stops
// at 4 and a backward walk at 0, and further steps in the same direction stay there.
TEST_F(JamReadTest, WalksForwardAndBackOverTheMessages) {
  auto base = Open(/*create=*/true);
  for (const char* to : {"One", "Two", "Three"}) PostTo(*base, to);
  auto reader = Open();
  std::vector<std::string> forward;
  for (reader->SeekFrom(1); reader->SeekFound(); reader->SeekNext()) {
    reader->LoadHeader();
    EXPECT_EQ(reader->GetMsgNumber(), reader->GetPosition());
    forward.push_back(reader->GetToName());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(reader->GetPosition(), 4);
  reader->SeekNext();
  EXPECT_EQ(reader->GetPosition(), 4) << "does not move past the end";

  std::vector<std::string> backward;
  // The forward walk left the reader at 4, so the first step back lands on 3 and the last message
  // is part of the backward walk.
  for (reader->SeekPrevious(); reader->SeekFound(); reader->SeekPrevious()) {
    reader->LoadHeader();
    backward.push_back(reader->GetToName());
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"Three", "Two", "One"}));
  EXPECT_EQ(reader->GetPosition(), 0);
  reader->SeekPrevious();
  EXPECT_EQ(reader->GetPosition(), 0) << "does not move before the start";
  // A seek by number works from the position before the start as well; no state of the finished
  // walk has to be cleared.
  reader->SeekFrom(2);
  reader->LoadHeader();
  EXPECT_EQ(reader->GetToName(), "Two");
}

TEST_F(JamReadTest, NumbersAboveTwoToThe31AreReadAsUnsigned) {
  // An area whose base message number is 4294967280: its numbers pass 2^31 - 1, which the
  // interface's 32-bit values give as negative; this type reads and gives them as unsigned.
  auto base = Open(/*create=*/true);
  // The base number is changed on disk while the object is closed, and opening it again makes the
  // object take the new value before it numbers any message.
  base->CloseBase();
  std::vector<std::uint8_t> jhr = Bytes(".jhr");
  SetField32(jhr, jam::BaseHeader::kBaseMessageNumber.offset, 4294967280u);
  WriteArea(".jhr", jhr);
  ASSERT_EQ(base->OpenBase(), 0);
  for (const char* to : {"One", "Two", "Three"}) PostTo(*base, to);
  // The conversion keeps the 32 bits and changes only how they are read: 4294967280 is 2^32 - 16
  // and becomes -16, and 4294967282 becomes -14.
  const auto number = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
  // Three messages from base number 4294967280 take the numbers ending in 280, 281 and 282, so the
  // last saved one is the base number plus 2.
  EXPECT_EQ(base->GetMsgNumber(), number(4294967282u));

  auto reader = Open();
  EXPECT_EQ(reader->GetBaseMessageNumber(), 4294967280u);
  EXPECT_EQ(reader->GetHighMsgNumber(), number(4294967282u));
  std::vector<std::uint32_t> forward;
  for (reader->SeekFrom(number(4294967280u)); reader->SeekFound(); reader->SeekNext()) {
    reader->LoadHeader();
    forward.push_back(static_cast<std::uint32_t>(reader->GetMsgNumber()));
  }
  EXPECT_EQ(forward, (std::vector<std::uint32_t>{4294967280u, 4294967281u, 4294967282u}));
  reader->SeekFrom(number(4294967281u));
  ASSERT_TRUE(reader->SeekFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->GetToName(), "Two");
  EXPECT_EQ(reader->GetPosition(), number(4294967281u));
  // From 4294967281 the first step reaches 4294967280, which still exists, and the second goes
  // below the base number, where nothing is found.
  reader->SeekPrevious();
  reader->SeekPrevious();
  EXPECT_FALSE(reader->SeekFound()) << "nothing before the base message number";
  reader->SetPosition(number(4294967282u));
  reader->LoadHeader();
  EXPECT_EQ(reader->GetToName(), "Three");
  EXPECT_EQ(FindAll(*reader, "two", ""), std::vector<std::int32_t>{number(4294967281u)});
  reader->SeekFrom(1);
  EXPECT_FALSE(reader->SeekFound()) << "1 is below the area's first number";

  // The last number is 4294967295; a save beyond it is refused.
  base->CloseBase();
  // The file is read again because the three saves have added their headers since the first copy
  // was taken; writing the old copy back would drop them.
  jhr = Bytes(".jhr");
  // A message's number is the base number plus its place in the index, so the three messages now
  // have the numbers ending in 293, 294 and 295. The last is 2^32 - 1, which leaves no number for
  // a fourth.
  SetField32(jhr, jam::BaseHeader::kBaseMessageNumber.offset, 4294967293u);
  WriteArea(".jhr", jhr);
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(base->GetHighMsgNumber(), number(4294967295u));
  base->BeginMessage();
  base->PutText("x\r");
  EXPECT_EQ(base->SaveMessage(), kNoMessageNumberLeft);
}

// Writer and reader are separate objects over the same files. The reader is not reopened, so every
// new message it finds comes from looking at the files again, be it by a step, by the highest
// number, by a position or by a search.
TEST_F(JamReadTest, AReaderSeesWhatAnotherNodeAppendsMeanwhile) {
  auto writer = Open(/*create=*/true);
  PostTo(*writer, "One");
  auto reader = Open();
  reader->SeekFrom(1);
  ASSERT_TRUE(reader->SeekFound());
  PostTo(*writer, "Two");  // while the reader stands on message 1
  reader->SeekNext();
  ASSERT_TRUE(reader->SeekFound()) << "the step past the end it knew looks again";
  reader->LoadHeader();
  EXPECT_EQ(reader->GetToName(), "Two");
  reader->SeekNext();
  EXPECT_FALSE(reader->SeekFound());

  PostTo(*writer, "Three");
  PostTo(*writer, "Four");
  EXPECT_EQ(reader->GetHighMsgNumber(), 4);
  reader->SetPosition(4);
  EXPECT_TRUE(reader->SeekFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->Error(), 0);
  EXPECT_EQ(reader->GetToName(), "Four");
  // The search, too, has to notice the growth: the reader last knew of four messages, and the
  // match is the fifth. The different case of the name must not matter.
  PostTo(*writer, "Bob");
  reader->FindToFirst("bob", "");
  EXPECT_TRUE(reader->FindToFound());
  EXPECT_EQ(reader->GetPosition(), 5);
}

TEST_F(JamReadTest, ManyMessagesReadThroughTheIndexWindowInAnyOrder) {
  auto base = Open(/*create=*/true);
  constexpr int kMessages = 1300;  // more than two index windows of 500 records
  for (int i = 1; i <= kMessages; ++i) {
    // Every 97th message shares one recipient, which spreads the matches of the later search over
    // all index windows; the others have names that carry their number.
    PostTo(*base, i % 97 == 0 ? "Wanted" : "User " + std::to_string(i));
  }
  auto reader = Open();
  // A failed ASSERT returns from this lambda only, so the remaining numbers are still tried.
  const auto expect_message = [&](std::int32_t number) {
    reader->SeekFrom(number);
    reader->LoadHeader();
    ASSERT_EQ(reader->Error(), 0) << number;
    EXPECT_EQ(reader->GetMsgNumber(), number);
    EXPECT_EQ(reader->GetToName(), number % 97 == 0 ? "Wanted" : "User " + std::to_string(number));
  };
  // The order mixes single steps back and forth with long jumps, so the window has to be replaced
  // in both directions and used again for neighbours such as 531 and 530.
  for (std::int32_t number : {1, 2, 531, 530, 1300, 12, 1000, 501, 470, 1299, 31, 32}) {
    expect_message(number);
  }
  // Walks down in steps of 7, from 1300 through 1293 to 5, so that the window is also left through
  // its lower end.
  for (std::int32_t number = kMessages; number >= 1; number -= 7) expect_message(number);

  std::vector<std::int32_t> wanted;
  // Gives 97, 194 and so on up to 1261, which makes 13 matches and stays well under the limit in
  // FindAll.
  for (std::int32_t number = 97; number <= kMessages; number += 97) wanted.push_back(number);
  EXPECT_EQ(FindAll(*reader, "wanted", ""), wanted);
}

// What a reader takes from a loaded header.
using LoadedHeader =
    std::tuple<std::int32_t, std::string, std::string, std::string, std::string, std::string,
               std::string, std::string, MessageDamage, std::uint16_t, bool>;

// The order must match LoadedHeader. The walk test below picks the destination address as element
// 7 and the damage as element 8, so a field inserted before them shifts those indexes. The
// addresses are taken as text, which makes them easy to compare and print.
LoadedHeader LoadedOf(JamMessageBase& base) {
  return {base.GetMsgNumber(),
          base.GetFromName(),
          base.GetToName(),
          base.GetSubject(),
          base.GetPostDate(),
          base.GetPostTime(),
          FormatAddress(base.GetOrigAddress()),
          FormatAddress(base.GetDestAddress()),
          base.LoadedDamage(),
          base.Error(),
          base.IsReceived()};
}

// Message `number` as an object that has read nothing before loads it.
LoadedHeader LoadedAlone(Env& env, const std::string& base_path, std::int32_t number) {
  // A new object for each call has no block of headers kept from an earlier load, which makes its
  // result the reference for a reader that does keep them.
  auto fresh = JamMessageBase::Create(env);
  fresh->SetBasePath(base_path);
  EXPECT_EQ(fresh->OpenBase(), 0);
  fresh->SetPosition(number);
  fresh->LoadHeader();
  return LoadedOf(*fresh);
}

// Headers of every size up to a full subfield area, in a .jhr of several blocks of 64 KiB, so
// that headers straddle the ends of the blocks: a walk loads each as a reader that loads only
// that one, and so it does after the .jhr was cut inside its last header.
TEST_F(JamReadTest, AWalkOverBlocksOfHeadersLoadsEachAsAReaderOfItAlone) {
  auto base = Open(/*create=*/true);
  constexpr int kMessages = 1000;
  for (int i = 1; i <= kMessages; ++i) {
    base->SetMailKind(kEchoMail);
    base->BeginMessage();
    base->SetFromName("Sender " + std::to_string(i));
    base->SetToName("User " + std::to_string(i % 13));
    // Subjects of 0 to 69 characters give the headers different lengths, so their starts do not
    // fall at regular places within a block.
    base->SetSubject(std::string(static_cast<std::size_t>(i % 70), 's'));
    base->SetOrigAddress(NetAddress{.zone = 2, .net = 250, .node = 10, .point = 0});
    base->SetDestAddress(NetAddress{.zone = 2, .net = 250, .node = 1, .point = 0});
    base->SetReceivedFlag(i % 5 == 0);
    // Every 37th header fills most of its subfield area.
    for (int line = 0; i % 37 == 0 && line < 40; ++line) {
      base->PutControlLine("\x01PATH: " + std::string(80, static_cast<char>('a' + line % 26)));
    }
    base->PutText("Text\r");
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  // Guards the test itself: were the headers to become smaller, the walk might fit into one block
  // and no header would cross a block's end.
  ASSERT_GT(Bytes(".jhr").size(), 3 * ReadBlock::kMinimumBytes);

  auto reader = Open();
  std::vector<LoadedHeader> walked;
  // The callback is given the general interface, while LoadedOf needs the JAM type, so the reader
  // is captured directly; both are the same object. Returning true lets the walk go on.
  ForEachMessage(*reader, 1, [&](MessageBase&) {
    walked.push_back(LoadedOf(*reader));
    return true;
  });
  ASSERT_EQ(walked.size(), static_cast<std::size_t>(kMessages));
  for (int number = 1; number <= kMessages; ++number) {
    // The vector starts at 0 and the message numbers at 1, hence the subtraction.
    EXPECT_EQ(walked[static_cast<std::size_t>(number - 1)], LoadedAlone(env(), BasePath(), number))
        << number;
  }

  // A header this reader rewrites, or deletes, is loaded as it is now.
  reader->SetPosition(7);
  reader->LoadHeader();
  // Message 7 was saved without this flag, since 7 is not a multiple of 5, so a stale copy of its
  // header would be noticed below.
  reader->SetReceivedFlag(true);
  reader->RewriteHeader();
  ASSERT_EQ(reader->Error(), 0);
  reader->SetPosition(8);
  // Loading message 8 in between replaces the loaded header, so that the next load of 7 has to
  // fetch it again and cannot pass on what the rewrite left in memory.
  reader->LoadHeader();
  reader->SetPosition(7);
  reader->LoadHeader();
  EXPECT_TRUE(reader->IsReceived());
  EXPECT_EQ(LoadedOf(*reader), LoadedAlone(env(), BasePath(), 7));

  // The .jhr is cut inside the last header's address subfields after the reader loaded it: the
  // bytes are read as they are now.  (Whether the header counts as damaged follows the size of
  // the .jhr this reader saw last, which grows and is not asked again while headers fit in it.)
  reader->SetPosition(kMessages);
  reader->LoadHeader();
  const LoadedHeader whole = LoadedOf(*reader);
  std::vector<std::uint8_t> shortened = Bytes(".jhr");
  // The last header was saved without control lines, so 20 bytes off the end of the file reach
  // into its address subfields and leave the fixed part whole.
  shortened.resize(shortened.size() - 20);
  WriteArea(".jhr", shortened);
  // Moving to the message before and back makes the reader load the last header anew after the
  // cut.
  reader->SetPosition(kMessages - 1);
  reader->LoadHeader();
  reader->SetPosition(kMessages);
  reader->LoadHeader();
  LoadedHeader cut = LoadedOf(*reader);
  const LoadedHeader alone = LoadedAlone(env(), BasePath(), kMessages);
  // The destination address must differ from the one loaded before the cut; otherwise the reader
  // would have answered from bytes it had kept.
  EXPECT_NE(std::get<7>(cut), std::get<7>(whole));
  // The damage is the one element in which the two readers may differ, so it is evened out and
  // everything else is compared.
  std::get<8>(cut) = std::get<8>(alone);
  EXPECT_EQ(cut, alone);
}

// Each field is set to a value of its own, so that two fields stored in each other's place would
// be noticed. The flags that were not set are checked as well.
TEST_F(JamReadTest, HeaderFieldsReadBack) {
  auto base = Open(/*create=*/true);
  base->SetMailKind(kNetMail);
  base->BeginMessage();
  base->SetFromName("Ann Able");
  base->SetToName("Bob Baker");
  base->SetSubject("Greetings");
  base->SetPostDate("06-15-95");
  base->SetPostTime("09:05");
  base->SetCost(12);
  base->SetReplyTo(4);
  base->SetNextReply(9);
  base->SetPrivateFlag(true);
  base->SetCrashFlag(true);
  base->SetOrigAddress(NetAddress{.zone = 2, .net = 250, .node = 10, .point = 7});
  base->SetDestAddress(NetAddress{.zone = 1, .net = 2, .node = 3, .point = 4});
  base->PutLine("Hello");
  ASSERT_EQ(base->SaveMessage(), 0);

  auto reader = Open();
  reader->SeekFrom(1);
  reader->LoadHeader();
  EXPECT_EQ(reader->Error(), 0);
  EXPECT_EQ(reader->GetFromName(), "Ann Able");
  EXPECT_EQ(reader->GetToName(), "Bob Baker");
  EXPECT_EQ(reader->GetSubject(), "Greetings");
  EXPECT_EQ(reader->GetPostDate(), "06-15-95");
  // The time comes back with a blank in place of the leading zero: "09:05" was set and " 9:05" is
  // read.
  EXPECT_EQ(reader->GetPostTime(), " 9:05");
  EXPECT_EQ(reader->GetCost(), 12);
  EXPECT_EQ(reader->GetReplyTo(), 4);
  EXPECT_EQ(reader->GetNextReply(), 9);
  EXPECT_TRUE(reader->IsPrivate());
  EXPECT_TRUE(reader->IsCrash());
  EXPECT_FALSE(reader->IsReceived());
  EXPECT_FALSE(reader->IsDeleted());
  EXPECT_EQ(reader->GetOrigAddress(), (NetAddress{2, 250, 10, 7}));
  EXPECT_EQ(reader->GetDestAddress(), (NetAddress{1, 2, 3, 4}));
  reader->LoadText();
  EXPECT_EQ(ReadLines(*reader, 79), (std::vector<Line>{{"Hello", false}}));
}

TEST_F(JamReadTest, SubjectOfAFileRequestOrAttachReadsOnlyWithItsBit) {
  auto base = Open(/*create=*/true);
  base->BeginMessage();
  base->SetSubject("FILES.ZIP");
  base->SetFileRequestFlag(true);
  ASSERT_EQ(base->SaveMessage(), 0);
  auto reader = Open();
  reader->SeekFrom(1);
  reader->LoadHeader();
  EXPECT_EQ(reader->GetSubject(), "FILES.ZIP");

  // The same header with the bit cleared: subfield 11 is not the subject.
  std::vector<std::uint8_t> jhr = Bytes(".jhr");
  // The base header of a JAM area takes 1024 bytes, so the first message header starts there, and
  // adding the field's offset reaches its attribute. Zero clears the file request bit along with
  // all others.
  SetField32(jhr, 1024 + jam::MessageHeader::kAttribute.offset, 0);
  WriteArea(".jhr", jhr);
  // No seek is needed: loading again at the same position reads the changed bytes from the file.
  reader->LoadHeader();
  EXPECT_EQ(reader->GetSubject(), "");
}

TEST_F(JamReadTest, WrappedLineKeepsItsPlace) {
  auto base = Open(/*create=*/true);
  PostTo(*base, "Bob", false, "aaaa bbbbbb\r");
  auto reader = Open();
  reader->SeekFrom(1);
  reader->LoadHeader();
  reader->LoadText();
  // The text has 11 characters and the width is 10, so it breaks after the blank. The blank stays
  // with the first line, which is marked as wrapped; the second ends at the carriage return and is
  // not.
  EXPECT_EQ(ReadLines(*reader, 10), (std::vector<Line>{{"aaaa ", true}, {"bbbbbb", false}}));
}

// The filler takes 70000 characters and a carriage return, so the second text starts at 70001,
// beyond what 16 bits can hold. Offsets cut to 16 bits would read from the filler.
TEST_F(JamReadTest, TextFarIntoTheTextFileReadsLikeTheSameTextInMemory) {
  auto base = Open(/*create=*/true);
  PostTo(*base, "Filler", false, std::string(70000, 'f') + "\r");
  // Words of varying length and blank runs over many windows of the text file.
  std::string text;
  // The words have 1 to 13 letters. Every 17th word ends its paragraph; of the others, every fifth
  // is followed by two blanks, so breaks also fall within runs of blanks.
  for (int i = 0; text.size() < 12000; ++i) {
    text += std::string(1 + i % 13, static_cast<char>('a' + i % 26));
    text += (i % 17 == 16) ? "\r" : (i % 5 == 4 ? "  " : " ");
  }
  text += "\r";
  PostTo(*base, "Bob", false, text);

  auto reader = Open();
  reader->SeekFrom(2);
  reader->LoadHeader();
  ASSERT_EQ(reader->GetToName(), "Bob");
  reader->LoadText();
  EXPECT_EQ(reader->GetTextPosition(), 70001);
  for (std::uint16_t width : {10, 33, 79}) {
    SCOPED_TRACE("width " + std::to_string(width));
    // Reading at the previous width left the cursor at the end of the text; loading again puts it
    // back to the start.
    reader->LoadText();
    // The same text held in memory, with the JAM style of cursor, serves as the reference: line
    // breaks must not depend on where the windows of the text file end.
    testing::StringMessageBase expected(testing::CursorStyle::kJam, text);
    expected.LoadText();
    EXPECT_EQ(ReadLines(*reader, width), ReadLines(expected, width));
  }
}

// The filler of 66001 bytes makes the saved position larger than 16 bits can hold, so a shortened
// mark would lead back into the filler.
TEST_F(JamReadTest, TextPositionCanBeSavedAndRestored) {
  auto base = Open(/*create=*/true);
  PostTo(*base, "Filler", false, std::string(66000, 'f') + "\r");
  PostTo(*base, "Bob", false, "first line\rsecond line\r");
  auto reader = Open();
  reader->SeekFrom(2);
  reader->LoadHeader();
  reader->LoadText();
  EXPECT_EQ(reader->NextTextLine(79), "first line");
  const std::int32_t mark = reader->GetTextPosition();
  EXPECT_EQ(reader->NextTextLine(79), "second line");
  EXPECT_TRUE(reader->AtTextEnd());
  // Restoring the position also has to take back the end of text that reading the second line had
  // reached.
  reader->SetTextPosition(mark);
  EXPECT_FALSE(reader->AtTextEnd());
  EXPECT_EQ(reader->NextTextLine(79), "second line");
}

TEST_F(JamReadTest, FindToNextMatchesTheRecipientAndSkipsReceivedAndDeleted) {
  auto base = Open(/*create=*/true);
  PostTo(*base, "Bob Baker");                     // 1
  PostTo(*base, "Alice");                         // 2
  PostTo(*base, "bob baker", /*received=*/true);  // 3
  PostTo(*base, "BOB BAKER");                     // 4
  PostTo(*base, "Carol");                         // 5
  PostTo(*base, "Bob Baker");                     // 6, deleted below
  PostTo(*base, "");                              // 7
  base->SeekFrom(6);
  // The deletion works on the message at the current position; no header has to be loaded before
  // it.
  base->DeleteMessage();

  auto reader = Open();
  // Upper and lower case do not matter, so 1 and 4 match. Message 3 has the same name but is
  // received, and 6 is deleted.
  EXPECT_EQ(FindAll(*reader, "Bob Baker", ""), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(reader->GetPosition(), 8);
  // The second name is tried as well as the first, so a user is found under either of them.
  EXPECT_EQ(FindAll(*reader, "Nobody", "carol"), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(FindAll(*reader, "", ""), (std::vector<std::int32_t>{})) << "empty names match nothing";

  // An index record whose CRC matches but whose header names someone else is passed over.
  std::vector<std::uint8_t> jdx = Bytes(".jdx");
  // One record size into the file is the second index record, Alice's, whose first field is the
  // CRC of the recipient.
  SetField32(jdx, 1 * jam::kIndexRecordSize, JamStringCrc("Carol"));
  WriteArea(".jdx", jdx);
  auto fresh = Open();
  // Message 2 is now a candidate by its CRC, but its header still says Alice, so only 5 remains.
  EXPECT_EQ(FindAll(*fresh, "Carol", ""), (std::vector<std::int32_t>{5}));
  fresh->SeekFrom(1);
  fresh->FindToFirst("Alice", "");
  EXPECT_FALSE(fresh->FindToFound()) << "Alice's index record no longer carries her CRC";
}

TEST_F(JamReadTest, RewriteHeaderWritesTheFixedPartOfTheLoadedMessage) {
  auto base = Open(/*create=*/true);
  PostTo(*base, "One");
  const std::size_t second = PostTo(*base, "Two");
  PostTo(*base, "Three");
  auto reader = Open();
  reader->SeekFrom(2);
  reader->LoadHeader();
  reader->SetReceivedFlag(true);
  const std::vector<std::uint8_t> before = Bytes(".jhr");
  reader->RewriteHeader();
  EXPECT_EQ(reader->Error(), 0);
  std::vector<std::uint8_t> expected = before;
  // The expected file is the old one with a single bit added. Comparing all bytes shows that
  // neither the other headers nor the base header are touched by a rewrite.
  SetField32(expected, second + jam::MessageHeader::kAttribute.offset,
             Field32(before, second + jam::MessageHeader::kAttribute.offset) | jam::kReceivedBit);
  EXPECT_EQ(Bytes(".jhr"), expected);

  // After moving on without loading, the buffer holds message 2: nothing is written to 3.
  reader->SeekNext();
  // The rewrite compares the loaded message with the position and refuses if they differ;
  // otherwise the header of message 2 would overwrite that of 3.
  reader->RewriteHeader();
  EXPECT_EQ(reader->Error(), dos::kInvalidFunction);
  EXPECT_EQ(Bytes(".jhr"), expected);

  File other(files());
  ASSERT_EQ(other.OpenExisting(AreaFile(".jhr"), kReadWriteDenyNone), 0);
  // Byte 0 of the .jhr serves as the lock of the area. While another handle holds it, a rewrite
  // fails with an error and leaves the file as it was.
  ASSERT_EQ(other.LockRegion(0, 1), 0);
  reader->SeekFrom(2);
  reader->LoadHeader();
  reader->RewriteHeader();
  EXPECT_EQ(reader->Error(), dos::kAccessDenied);
  EXPECT_EQ(Bytes(".jhr"), expected);
}

TEST_F(JamReadTest, DeletingMarksTheMessageAndKeepsEveryNumber) {
  auto base = Open(/*create=*/true);
  std::vector<std::size_t> headers;
  for (const char* to : {"One", "Two", "Three", "Four", "Five"})
    headers.push_back(PostTo(*base, to));
  const std::vector<std::uint8_t> jdx_before = Bytes(".jdx");
  const std::vector<std::uint8_t> jhr_before = Bytes(".jhr");

  auto reader = Open();
  for (std::int32_t number : {1, 3}) {
    reader->SeekFrom(number);
    reader->LoadHeader();
    reader->DeleteMessage();
    EXPECT_EQ(reader->Error(), 0) << number;
    EXPECT_TRUE(reader->IsDeleted()) << number;
  }
  EXPECT_EQ(Bytes(".jdx"), jdx_before) << "index records stay where they are";
  const std::vector<std::uint8_t> jhr = Bytes(".jhr");
  // The first message is deleted, yet the base number stays at 1; raising it would renumber all
  // that follow.
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kBaseMessageNumber.offset), 1u);
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kActiveMessages.offset), 3u);
  // Five saves and two deletions have each counted once.
  EXPECT_EQ(Field32(jhr, jam::BaseHeader::kModCounter.offset), 7u);
  EXPECT_EQ(reader->CountMessages(), 3);
  EXPECT_EQ(reader->GetHighMsgNumber(), 5);
  // Only the attribute of the two deleted headers changed.
  std::vector<std::uint8_t> expected = jhr_before;
  for (std::size_t deleted : {headers[0], headers[2]}) {
    SetField32(
        expected, deleted + jam::MessageHeader::kAttribute.offset,
        Field32(jhr_before, deleted + jam::MessageHeader::kAttribute.offset) | jam::kDeletedBit);
  }
  // The base header differs in its counters, which were checked above, so it is taken over from
  // the new file and the comparison covers the message headers alone.
  std::copy(jhr.begin(), jhr.begin() + jam::kBaseHeaderSize, expected.begin());
  EXPECT_EQ(jhr, expected);

  auto fresh = Open();
  std::vector<std::string> seen;
  // A walk stops at deleted messages too, and leaves it to the caller to ask IsDeleted.
  for (fresh->SeekFrom(1); fresh->SeekFound(); fresh->SeekNext()) {
    fresh->LoadHeader();
    EXPECT_EQ(fresh->GetMsgNumber(), fresh->GetPosition());
    seen.push_back(std::to_string(fresh->GetMsgNumber()) + " " + fresh->GetToName() +
                   (fresh->IsDeleted() ? " deleted" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 One deleted", "2 Two", "3 Three deleted", "4 Four",
                                            "5 Five"}));

  // Deleting a message already marked changes nothing.
  const auto snapshot = Snapshot();
  fresh->SeekFrom(3);
  fresh->DeleteMessage();
  EXPECT_EQ(Snapshot(), snapshot);
  // Nor does a deletion while another node holds the lock.
  File other(files());
  ASSERT_EQ(other.OpenExisting(AreaFile(".jhr"), kReadWriteDenyNone), 0);
  ASSERT_EQ(other.LockRegion(0, 1), 0);
  fresh->SeekFrom(2);
  fresh->DeleteMessage();
  EXPECT_EQ(fresh->Error(), dos::kAccessDenied);
  EXPECT_EQ(Snapshot(), snapshot);
}

TEST_F(JamReadTest, LastReadRecords) {
  auto base = Open(/*create=*/true);
  // A user without a record gets 0, which is not an error.
  EXPECT_EQ(base->GetLastRead(7), 0);
  base->SetLastRead(7, 12);
  std::vector<std::uint8_t> expected;
  // A new record holds a zero field, the user's number and then the message number twice. A later
  // change touches only the second of these two, which is the one GetLastRead gives.
  for (std::uint32_t field : {0u, 7u, 12u, 12u}) AppendField32(expected, field);
  EXPECT_EQ(Bytes(".jlr"), expected);
  base->SetLastRead(7, 20);
  SetField32(expected, jam::LastReadRecord::kHighestRead.offset, 20);
  EXPECT_EQ(Bytes(".jlr"), expected) << "only the highest-read field changes";
  EXPECT_EQ(base->GetLastRead(7), 20);

  // Users beyond the first block of 100 records are found too.
  for (std::uint32_t user = 100; user < 260; ++user) base->SetLastRead(user, user * 2);
  // Users 100 to 259 are 160 records, and user 7 already had one. User 250 is the 152nd record, so
  // finding it takes a second block.
  EXPECT_EQ(Bytes(".jlr").size(), 161u * jam::kLastReadRecordSize);
  EXPECT_EQ(base->GetLastRead(250), 500);
  EXPECT_EQ(base->GetLastRead(7), 20);
  EXPECT_EQ(base->GetLastRead(99), 0);
  EXPECT_EQ(base->Error(), 0);

  dir_.memory().Remove(AreaFile(".jlr"));
  EXPECT_EQ(base->GetLastRead(7), 0);
  EXPECT_EQ(base->Error(), dos::kFileNotFound);
  // Setting a value does not create a missing .jlr; like reading, it reports that the file is not
  // there.
  base->SetLastRead(7, 1);
  EXPECT_EQ(base->Error(), dos::kFileNotFound);
}

TEST_F(JamReadTest, LastReadUsesTheLastOfDoubledRecordsInTheFirstBlockThatHasThem) {
  std::vector<std::uint8_t> jlr;
  // Writes three records: user 4 with 5, user 4 with 30 and user 9 with 6. A further one for user
  // 4 with 31 follows below, so the answer for user 4 has to come from the last of three.
  for (std::uint32_t value : {5u, 30u, 6u}) {
    for (std::uint32_t field : {0u, value == 6 ? 9u : 4u, value, value}) AppendField32(jlr, field);
  }
  for (std::uint32_t field : {0u, 4u, 31u, 31u}) AppendField32(jlr, field);
  auto base = Open(/*create=*/true);
  WriteArea(".jlr", jlr);
  EXPECT_EQ(base->GetLastRead(4), 31);
  EXPECT_EQ(base->GetLastRead(9), 6);
}

// Damage that readers must survive, each with what they report.
class JamDamageTest : public JamReadTest {
 protected:
  void SetUp() override {
    auto base = Open(/*create=*/true);
    PostTo(*base, "One", false, "first text\r");
    // The offset of the second header is kept, since most cases damage that message and leave the
    // first one whole.
    second_ = PostTo(*base, "Two", false, "second text\r");
  }

  // Overwrites one 32-bit field and keeps the size of the file. A reader has to be opened after
  // this to be sure to start from the damaged bytes.
  void Damage(const std::string& extension, std::size_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = Bytes(extension);
    SetField32(bytes, offset, value);
    WriteArea(extension, bytes);
  }

  std::size_t second_ = 0;
};

TEST_F(JamDamageTest, HeaderOffsetPastTheHeaderFile) {
  Damage(".jdx", jam::kIndexRecordSize + jam::IndexRecord::kHeaderOffset.offset, 0xFFFFFFF0);
  auto reader = Open();
  reader->SeekFrom(2);
  reader->LoadHeader();
  EXPECT_EQ(reader->Error(), dos::kReadPastEnd);
  EXPECT_EQ(reader->LoadedDamage(), MessageDamage::kHeader);
  EXPECT_EQ(reader->GetMsgNumber(), 2) << "the number of the index record";
  EXPECT_EQ(reader->GetToName(), "");
  reader->LoadText();
  EXPECT_TRUE(reader->AtTextEnd());
  reader->DeleteMessage();
  EXPECT_EQ(reader->Error(), dos::kReadPastEnd);
  EXPECT_EQ(reader->CountMessages(), 2);
  // The index record still carries the CRC of "Two", but its header cannot be read to confirm the
  // name, so the search passes it over.
  reader->FindToFirst("Two", "");
  EXPECT_FALSE(reader->FindToFound());
}

TEST_F(JamDamageTest, DamageIsToldForWhatCannotBeRead) {
  const struct {
    const char* row;
    std::string extension;
    std::size_t offset;  // in the file, from the second header's start for the .jhr
    std::uint32_t value;
    MessageDamage damage;
    std::string to;
  } cases[] = {
      {"a whole message", ".jhr", jam::MessageHeader::kCost.offset, 7, MessageDamage::kNone, "Two"},
      {"no signature", ".jhr", 0, 0x12345678, MessageDamage::kHeader, ""},
      {"subfields past the end of the .jhr", ".jhr", jam::MessageHeader::kSubfieldLength.offset,
       500, MessageDamage::kHeader, "Two"},
      {"a text past the end of the .jdt", ".jhr", jam::MessageHeader::kTextLength.offset, 5000,
       MessageDamage::kText, "Two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<std::uint8_t> original = Bytes(c.extension);
    Damage(c.extension, second_ + c.offset, c.value);
    auto reader = Open();
    reader->SeekFrom(2);
    reader->LoadHeader();
    EXPECT_EQ(reader->LoadedDamage(), c.damage);
    EXPECT_EQ(reader->GetToName(), c.to);
    EXPECT_EQ(reader->GetMsgNumber(), 2);
    // Damage alone does not hide a message from the search. With subfields running past the file
    // the recipient can still be read and is found; only the header without its signature gives no
    // match.
    EXPECT_EQ(FindAll(*reader, "two", "").size(),
              c.damage == MessageDamage::kHeader && c.to.empty() ? 0u : 1u);
    // The original bytes go back, so that each row is tested with its own damage alone.
    WriteArea(c.extension, original);
  }
}

TEST_F(JamDamageTest, SubfieldLengthsPastTheHeader) {
  const struct {
    const char* row;
    std::size_t offset;  // from the header's start
    std::uint32_t value;
    std::string to;
    std::string from;
  } cases[] = {
      {"subfield length far past the area", jam::MessageHeader::kSubfieldLength.offset, 0xFFFFFFFF,
       "Two", "Sender"},
      {"subfield length cuts the second subfield", jam::MessageHeader::kSubfieldLength.offset,
       8 + 3 + 8 + 2, "Two", "Se"},
      {"data length of the first subfield past everything", jam::kFixedHeaderSize + 4, 0x7FFFFFFF,
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<std::uint8_t> original = Bytes(".jhr");
    Damage(".jhr", second_ + c.offset, c.value);
    auto reader = Open();
    reader->SeekFrom(2);
    reader->LoadHeader();
    EXPECT_EQ(reader->Error(), 0);
    // The length of the first subfield now covers the rest of the area, so the name starts with
    // "Two" and runs on into the bytes of the next subfield. Only its start is compared, and the
    // sender, swallowed by it, reads as empty.
    if (c.to.empty()) {
      EXPECT_EQ(reader->GetToName().substr(0, 3), "Two") << "what the area holds is taken";
    } else {
      EXPECT_EQ(reader->GetToName(), c.to);
    }
    EXPECT_EQ(reader->GetFromName(), c.from);
    WriteArea(".jhr", original);
  }
}

TEST_F(JamDamageTest, TextOffsetsPastTheTextFile) {
  const struct {
    const char* row;
    std::size_t field;
    std::uint32_t value;
    std::vector<Line> lines;
  } cases[] = {
      {"offset past the end", jam::MessageHeader::kTextOffset.offset, 100000, {}},
      {"length past the end",
       jam::MessageHeader::kTextLength.offset,
       0xFFFFFFFF,
       {{"second text", false}}},
      {"offset and length at the top of 32 bits",
       jam::MessageHeader::kTextOffset.offset,
       0xFFFFFFFF,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<std::uint8_t> original = Bytes(".jhr");
    Damage(".jhr", second_ + c.field, c.value);
    auto reader = Open();
    reader->SeekFrom(2);
    reader->LoadHeader();
    reader->LoadText();
    // A length that is too large gives the text up to the end of the .jdt, and an offset past the
    // end gives none. With the offset at 0xFFFFFFFF, adding the 12 bytes of the text would wrap to
    // 11 in 32 bits and seem to lie within the file.
    EXPECT_EQ(ReadLines(*reader, 79), c.lines);
    WriteArea(".jhr", original);
  }
}

TEST_F(JamDamageTest, IndexThatIsNotAWholeNumberOfRecords) {
  std::vector<std::uint8_t> jdx = Bytes(".jdx");
  // Two records of 8 bytes less 3 leave 13 bytes, which hold one whole record. The rest is not
  // counted, so message 2 cannot be reached although its header is still there.
  jdx.resize(jdx.size() - 3);
  WriteArea(".jdx", jdx);
  auto reader = Open();
  EXPECT_EQ(reader->GetHighMsgNumber(), 1);
  reader->SeekFrom(2);
  EXPECT_FALSE(reader->SeekFound());
  reader->SeekFrom(1);
  reader->LoadHeader();
  EXPECT_EQ(reader->GetToName(), "One");
}

}  // namespace
}  // namespace kvot::msg
