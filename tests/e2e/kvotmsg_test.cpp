// The real kvotmsg over bases of the three formats written with our own SaveMessage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "e2e_support.h"
#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"

namespace kvot {
namespace {

using testing::ProcessResult;
using testing::SplitLines;

// Runs the real kvotmsg as a child process over Hudson, JAM and Fido message bases that the tests
// first write through the msg classes. Post saves the same three messages through a function that
// makes base objects, so one set of parameterised tests can expect the same listing, reading and
// searching from the three formats. The later tests prepare states of a single format, such as
// high message numbers, cut files, a torn save and 200 boards, in part by rewriting bytes of the
// files before the program is run on them.
struct Posted {
  const char* from;
  const char* to;
  const char* subject;
  std::vector<std::string> lines;
  bool private_flag;
};

// The entries cover different things: a public message with an empty line and the CP437 bytes 0x94
// (ö) and 0xB3 (│), a private one, and one whose lines of 100 and 80 characters test the wrapping.
// The first and third go to John Sysop, so a search for him must give two. Tests look entries up
// by index, so their order matters.
const Posted kMessages[] = {
    {"The Votaris",
     "John Sysop",
     "Old Questions",
     {"First line", "", "J\x94rg's line \xB3"},
     false},
    {"Ann Able", "Bob Baker", "Hello", {"Just one line"}, true},
    {"Cid Cole",
     "John Sysop",
     "Again",
     {std::string(100, 'w'), std::string(80, 'x'), "end"},
     false},
};

// Writes the messages with `open`ed base objects of one format.
void Post(const std::function<std::unique_ptr<msg::MessageBase>()>& open) {
  // A fresh object is opened and closed for each message, so the number of the next one has to
  // come from the files and not from memory.
  for (const Posted& m : kMessages) {
    std::unique_ptr<msg::MessageBase> base = open();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->OpenBase(), 0);
    base->SetMailKind(msg::kLocalMail);
    base->BeginMessage();
    base->SetFromName(m.from);
    base->SetToName(m.to);
    base->SetSubject(m.subject);
    base->SetPostDate("12-25-94");
    base->SetPostTime("10:30");
    base->SetLocalFlag(true);
    base->SetPrivateFlag(m.private_flag);
    for (const std::string& line : m.lines) base->PutLine(line);
    ASSERT_EQ(base->SaveMessage(), 0);
    base->CloseBase();
  }
}

// Runs its tests once per format. SetUp writes kMessages in that format and records in location_
// the arguments with which kvotmsg finds the base, and in first_ the number of its first message;
// the tests work from these two and need not know the format.
class KvotmsgTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string format = GetParam();
    std::filesystem::create_directory(dir_.File("base"));
    if (format == "hudson") {
      // kvotmsg takes the directory and the board as separate arguments, while the base object
      // takes both in one string with the board as three digits in front: the 7 here and the 007
      // below must agree.
      location_ = {dir_.File("base/"), "7"};
      Post([&] {
        std::unique_ptr<msg::MessageBase> base =
            msg::HudsonMessageBase::Create(kvot::testing::RealEnv());
        base->SetBasePath("007" + dir_.File("base/"));
        return base;
      });
      first_ = 1;
    } else if (format == "jam") {
      location_ = {dir_.File("base/area")};
      Post([&] {
        std::unique_ptr<msg::MessageBase> base =
            msg::JamMessageBase::Create(kvot::testing::RealEnv());
        base->SetBasePath(dir_.File("base/area"));
        // Post asks for a new object three times; the first time creates the area, and the check
        // keeps the later two from creating it again.
        if (!base->BaseExists()) base->CreateBase(0, 0);
        return base;
      });
      first_ = 1;
    } else {
      location_ = {dir_.File("base/")};
      Post([&] {
        std::unique_ptr<msg::MessageBase> base =
            msg::FidoMessageBase::Create(kvot::testing::RealEnv());
        base->SetBasePath(dir_.File("base/"));
        return base;
      });
      first_ = 2;  // a Fido directory starts at 2
    }
  }

  ProcessResult Kvotmsg(const std::string& command, const std::vector<std::string>& rest = {}) {
    // The order is command, format, location, then what the command needs: for Hudson, reading
    // message 1 becomes read hudson DIR 7 1.
    std::vector<std::string> argv = {KVOT_KVOTMSG_PATH, command, GetParam()};
    argv.insert(argv.end(), location_.begin(), location_.end());
    argv.insert(argv.end(), rest.begin(), rest.end());
    return testing::RunProcess(argv);
  }

  testing::TempDir dir_;
  std::vector<std::string> location_;
  int first_ = 1;
};

TEST_P(KvotmsgTest, ListsEveryMessageOnALine) {
  const ProcessResult result = Kvotmsg("list");
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 3u) << result.standard_output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // rfind with position 0 can match at the start and nowhere else, so this is a prefix test; the
    // blank after the number keeps 1 from matching 10.
    EXPECT_EQ(line.rfind(std::to_string(first_ + static_cast<int>(i)) + " ", 0), 0u) << line;
    EXPECT_NE(line.find("12-25-94 10:30"), std::string::npos) << line;
    EXPECT_NE(line.find(kMessages[i].from), std::string::npos) << line;
    EXPECT_NE(line.find(kMessages[i].to), std::string::npos) << line;
    EXPECT_NE(line.find(kMessages[i].subject), std::string::npos) << line;
    EXPECT_NE(line.find(kMessages[i].private_flag ? "[local,private]" : "[local]"),
              std::string::npos)
        << line;
  }
}

TEST_P(KvotmsgTest, WithoutABoardEveryBoardIsListedWithFewFilesOpen) {
  // Every board of a Hudson base is looked at, one board's files open at a time.
  const ProcessResult result = testing::RunProcess(
      {"/bin/sh", "-c",
       "ulimit -n 32 && exec " + testing::ShellQuote(KVOT_KVOTMSG_PATH) + " list " + GetParam() +
           " " + testing::ShellQuote(location_.front())});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  EXPECT_EQ(SplitLines(result.standard_output).size(), 3u) << result.standard_output;
}

TEST_P(KvotmsgTest, ReadsTheHeaderAndTheTextAsUtf8) {
  const ProcessResult result = Kvotmsg("read", {std::to_string(first_)});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  // The header takes six lines and a blank one, so the text starts at index 7; the size check also
  // keeps begin() + 7 within the vector.
  ASSERT_GE(lines.size(), 7u) << result.standard_output;
  EXPECT_EQ(lines[0].rfind("Message: " + std::to_string(first_), 0), 0u);
  EXPECT_EQ(lines[1], "From:    The Votaris");
  EXPECT_EQ(lines[2], "To:      John Sysop");
  EXPECT_EQ(lines[3], "Subject: Old Questions");
  EXPECT_EQ(lines[4], "Date:    12-25-94 10:30");
  EXPECT_EQ(lines[5], "Flags:   local");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
            (std::vector<std::string>{"First line", "", "J\u00F6rg's line \u2502"}));

  // A long line is wrapped at 80 columns; a line of exactly 80 stays one line.
  const ProcessResult wrapped = Kvotmsg("read", {std::to_string(first_ + 2)});
  ASSERT_EQ(wrapped.exit_code, 0);
  const std::vector<std::string> text = SplitLines(wrapped.standard_output);
  // The 100 w's become 80 and 20, and the line of 80 x's gets no empty line after it: four lines
  // from three.
  EXPECT_EQ(std::vector<std::string>(text.begin() + 7, text.end()),
            (std::vector<std::string>{std::string(80, 'w'), std::string(20, 'w'),
                                      std::string(80, 'x'), "end"}));
}

TEST_P(KvotmsgTest, FindsTheMessagesToAName) {
  // The name is given in small letters against the stored John Sysop, so the search must ignore
  // case. It finds the first and third message; a name without messages ends with 1 and not 0.
  const ProcessResult result = Kvotmsg("to", {"john sysop"});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2u) << result.standard_output;
  EXPECT_NE(lines[0].find("Old Questions"), std::string::npos);
  EXPECT_NE(lines[1].find("Again"), std::string::npos);
  EXPECT_EQ(Kvotmsg("to", {"Nobody Here"}).exit_code, 1);
}

TEST_P(KvotmsgTest, AMissingMessageIsNotFound) {
  const ProcessResult result = Kvotmsg("read", {"99"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.standard_error, "kvotmsg: no message 99\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, KvotmsgTest, ::testing::Values("hudson", "jam", "fido"),
                         [](const auto& info) { return std::string(info.param); });

// True when `text` is well-formed UTF-8 (no stray continuation byte, no cut sequence).
bool IsUtf8(const std::string& text) {
  // The loop has no step of its own: i moves on by the length of the sequence just checked, at the
  // end of the body. An empty text passes.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte fits no pattern and gives 0; so does a raw CP437 0x94, which is how an
    // untranslated ö is caught.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// A new JAM area at `area` whose first message gets the number `base_number`, and the maker of
// objects on it.
std::function<std::unique_ptr<msg::MessageBase>()> JamAreaNumberedFrom(const std::string& area,
                                                                       std::uint32_t base_number) {
  // The area is captured by value because the function is returned and called after the parameter
  // is gone. It makes an object without opening or creating anything, so callers still have to
  // call OpenBase.
  const auto open = [area] {
    std::unique_ptr<msg::MessageBase> base = msg::JamMessageBase::Create(kvot::testing::RealEnv());
    base->SetBasePath(area);
    return base;
  };
  EXPECT_EQ(open()->CreateBase(0, 0), 0);
  std::vector<std::uint8_t> jhr = testing::ReadBytes(area + ".jhr");
  EXPECT_GE(jhr.size(), 24u);
  // EXPECT records a short header but goes on, since ASSERT cannot be used in a function that
  // returns a value; the resize keeps the four writes below inside the vector.
  jhr.resize(std::max<std::size_t>(jhr.size(), 24));
  // Stores the number in bytes 20 to 23, lowest byte first: 50 becomes 32 00 00 00 in hexadecimal,
  // and 4294967280 becomes F0 FF FF FF.
  for (int i = 0; i < 4; ++i) jhr[20 + i] = static_cast<std::uint8_t>(base_number >> (8 * i));
  testing::WriteBytes(area + ".jhr", jhr);
  return open;
}

TEST(KvotmsgJamTest, ListStartsAtTheAreasFirstMessageWhateverItsNumber) {
  // Other software removed the area's first 49 messages: its base message number is 50.
  testing::TempDir dir;
  const std::string area = dir.File("area");
  Post(JamAreaNumberedFrom(area, 50));

  const ProcessResult result = testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", area});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 3u) << result.standard_output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(std::to_string(50 + i) + " ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(kMessages[i].subject), std::string::npos) << lines[i];
  }
}

TEST(KvotmsgJamTest, NumbersAboveTwoToThe31AreListedReadAndFound) {
  // An area whose base message number is 4294967280: six messages of others, then two reports,
  // numbered 4294967286 and 4294967287.
  testing::TempDir dir;
  const std::string area = dir.File("area");
  const auto open = JamAreaNumberedFrom(area, 4294967280u);
  for (int i = 0; i < 2; ++i) Post(open);  // six messages
  {
    const std::unique_ptr<msg::MessageBase> base = open();
    ASSERT_EQ(base->OpenBase(), 0);
    for (const char* subject : {"Old Questions", "Old Questions"}) {
      base->SetMailKind(msg::kLocalMail);
      base->BeginMessage();
      base->SetFromName("The Votaris");
      base->SetToName("Jane Sysop");
      base->SetSubject(subject);
      base->PutLine("Question: Which modem?");
      ASSERT_EQ(base->SaveMessage(), 0);
    }
    // Compared as unsigned 32 bits: 4294967287 has the top bit set, and as a signed number of that
    // width it would be -9.
    EXPECT_EQ(static_cast<std::uint32_t>(base->GetMsgNumber()), 4294967287u);
  }

  const ProcessResult list = testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", area});
  ASSERT_EQ(list.exit_code, 0) << list.standard_error;
  const std::vector<std::string> lines = SplitLines(list.standard_output);
  ASSERT_EQ(lines.size(), 8u) << list.standard_output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(std::to_string(4294967280u + i) + " ", 0), 0u) << lines[i];
  }

  const ProcessResult read =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "jam", area, "4294967287"});
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const std::vector<std::string> shown = SplitLines(read.standard_output);
  ASSERT_GE(shown.size(), 8u);
  EXPECT_EQ(shown[0], "Message: 4294967287");
  EXPECT_EQ(shown[7], "Question: Which modem?");

  const ProcessResult to =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "to", "jam", area, "jane sysop"});
  ASSERT_EQ(to.exit_code, 0) << to.standard_error;
  const std::vector<std::string> found = SplitLines(to.standard_output);
  ASSERT_EQ(found.size(), 2u) << to.standard_output;
  EXPECT_EQ(found[0].rfind("4294967286 ", 0), 0u) << found[0];
  EXPECT_EQ(found[1].rfind("4294967287 ", 0), 0u) << found[1];

  // 2147483648 is 2 to the 31st, a number a message could have, so it is looked for and not found:
  // 1. The next one, 4294967296, is 2 to the 32nd and does not fit in 32 bits, so it is refused as
  // an argument: 64.
  EXPECT_EQ(testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "jam", area, "2147483648"}).exit_code,
            1);
  EXPECT_EQ(testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "jam", area, "4294967296"}).exit_code,
            64)
      << "beyond every message number";
}

TEST(KvotmsgFidoTest, EmptyAndCutMessageFilesAreShownAsDamaged) {
  testing::TempDir dir;
  const std::string directory = dir.path() + "/";
  Post([&] {
    std::unique_ptr<msg::MessageBase> base = msg::FidoMessageBase::Create(kvot::testing::RealEnv());
    base->SetBasePath(directory);
    return base;
  });  // 2.msg, 3.msg, 4.msg
  // 3.msg is the private message with the text "Just one line"; copies of it, cut at two places,
  // become 6.msg and 7.msg.
  const std::vector<std::uint8_t> whole = testing::ReadBytes(dir.File("3.msg"));
  // Other software left an empty file, one cut inside its header, one cut inside its text.
  testing::WriteBytes(dir.File("5.msg"), {});
  testing::WriteBytes(dir.File("6.msg"),
                      std::vector<std::uint8_t>(whole.begin(), whole.begin() + 80));
  testing::WriteBytes(dir.File("7.msg"), std::vector<std::uint8_t>(whole.begin(), whole.end() - 2));

  const ProcessResult list = testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "fido", directory});
  ASSERT_EQ(list.exit_code, 0) << list.standard_error;
  const std::vector<std::string> lines = SplitLines(list.standard_output);
  ASSERT_EQ(lines.size(), 6u) << list.standard_output;
  // Lines follow the file numbers from 2.msg on, so index 3 is the empty 5.msg, index 4 is 6.msg
  // with its 80 bytes, and index 5 is 7.msg.
  for (std::size_t i : {3u, 4u}) {
    EXPECT_NE(lines[i].find("-- damaged --"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("[damaged]"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find("09-06-89"), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines[5].find("12-25-94 10:30"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("text-cut"), std::string::npos) << lines[5];
  for (std::size_t i : {0u, 1u, 2u}) {
    EXPECT_EQ(lines[i].find("damaged"), std::string::npos) << lines[i];
  }

  const ProcessResult empty =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "fido", directory, "5"});
  ASSERT_EQ(empty.exit_code, 0) << empty.standard_error;
  const std::vector<std::string> shown = SplitLines(empty.standard_output);
  // Seven lines are the header and the blank line: a file without a header has no text to show,
  // yet reading it ends with 0.
  ASSERT_EQ(shown.size(), 7u) << empty.standard_output;
  EXPECT_EQ(shown[4], "Date:    -- damaged --");
  EXPECT_EQ(shown[5], "Flags:   damaged");

  const ProcessResult cut =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "fido", directory, "7"});
  ASSERT_EQ(cut.exit_code, 0) << cut.standard_error;
  const std::vector<std::string> text = SplitLines(cut.standard_output);
  ASSERT_GE(text.size(), 9u);
  EXPECT_EQ(text[7], "Just one line");
  EXPECT_EQ(text.back(), "-- the text is cut short here --");
}

TEST(KvotmsgHudsonTest, ABaseWithATornLastSaveIsReadAsBeforeIt) {
  // Three messages, the third save stopped before MSGINFO.BBS took its number: its records are
  // in the files, its counters are not.
  testing::TempDir dir;
  const auto open = [&] {
    std::unique_ptr<msg::MessageBase> base =
        msg::HudsonMessageBase::Create(kvot::testing::RealEnv());
    base->SetBasePath("007" + dir.path() + "/");
    return base;
  };
  Post(open);
  // Taken after the third save; writing it back after the fourth makes the counters say three
  // again, while the other files keep what the fourth added.
  const std::vector<std::uint8_t> info = testing::ReadBytes(dir.File("MSGINFO.BBS"));
  {
    const std::unique_ptr<msg::MessageBase> base = open();
    ASSERT_EQ(base->OpenBase(), 0);
    base->SetMailKind(msg::kLocalMail);
    base->BeginMessage();
    base->SetFromName("The Votaris");
    base->SetToName("John Sysop");
    base->SetSubject("Torn");
    base->PutLine("half saved");
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  testing::WriteBytes(dir.File("MSGINFO.BBS"), info);
  // And the last header record cut short, as a power cut can leave it.
  std::vector<std::uint8_t> headers = testing::ReadBytes(dir.File("MSGHDR.BBS"));
  headers.resize(headers.size() - 50);
  testing::WriteBytes(dir.File("MSGHDR.BBS"), headers);

  const ProcessResult list =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "hudson", dir.path() + "/"});
  ASSERT_EQ(list.exit_code, 0) << list.standard_error;
  const std::vector<std::string> lines = SplitLines(list.standard_output);
  ASSERT_EQ(lines.size(), 3u) << list.standard_output;
  EXPECT_EQ(list.standard_output.find("Torn"), std::string::npos);
  EXPECT_EQ(
      testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "hudson", dir.path() + "/", "4"}).exit_code,
      1);
  const ProcessResult to =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "to", "hudson", dir.path() + "/", "john sysop"});
  ASSERT_EQ(to.exit_code, 0);
  // The torn message was addressed to John Sysop as well, so a third line would mean that the
  // search goes past what MSGINFO.BBS counts.
  EXPECT_EQ(SplitLines(to.standard_output).size(), 2u) << to.standard_output;

  // The next save cuts the torn records off and takes their number.
  {
    const std::unique_ptr<msg::MessageBase> base = open();
    ASSERT_EQ(base->OpenBase(), 0);
    base->SetMailKind(msg::kLocalMail);
    base->BeginMessage();
    base->SetSubject("Whole");
    base->PutLine("saved");
    ASSERT_EQ(base->SaveMessage(), 0);
    // 4 is the number the torn message had; a 5 would mean that the torn records had been counted.
    EXPECT_EQ(base->GetMsgNumber(), 4);
  }
  const ProcessResult after =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "hudson", dir.path() + "/", "7"});
  ASSERT_EQ(after.exit_code, 0) << after.standard_error;
  const std::vector<std::string> listed = SplitLines(after.standard_output);
  ASSERT_EQ(listed.size(), 4u) << after.standard_output;
  EXPECT_NE(listed[3].find("Whole"), std::string::npos);
}

TEST(KvotmsgHudsonTest, EveryBoardIsListedBoardByBoardHoweverTheMessagesLieInTheFiles) {
  // 600 messages saved round the boards from 200 down to 1: the files hold them in that order,
  // the listing shows board 1's first.
  testing::TempDir dir;
  constexpr int kMessages = 600;
  for (int i = 0; i < kMessages; ++i) {
    // Counts down and starts over: i = 0 gives board 200, i = 199 board 1 and i = 200 board 200
    // again, so 600 messages put three on each board.
    const int board = msg::kHudsonBoards - i % msg::kHudsonBoards;
    std::unique_ptr<msg::MessageBase> base =
        msg::HudsonMessageBase::Create(kvot::testing::RealEnv());
    base->SetBasePath(msg::HudsonBasePath(static_cast<std::int16_t>(board), dir.path() + "/"));
    ASSERT_EQ(base->OpenBase(), 0);
    base->SetMailKind(msg::kLocalMail);
    base->BeginMessage();
    base->SetFromName("The Votaris");
    // i = 399 is the 400th message and falls on board 1 (399 % 200 = 199, 200 - 199 = 1); the
    // search at the end must give it by the number 400.
    base->SetToName(i == 399 ? "Wanted" : "John Sysop");
    base->SetSubject("Board " + std::to_string(board));
    base->PutLine("text");
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  const ProcessResult list =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "hudson", dir.path() + "/"});
  ASSERT_EQ(list.exit_code, 0) << list.standard_error;
  const std::vector<std::string> lines = SplitLines(list.standard_output);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kMessages));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int board = static_cast<int>(i / 3) + 1;
    // Board b holds the messages 201 - b, 401 - b and 601 - b, in that order.
    const int number = static_cast<int>(i % 3) * 200 + 201 - board;
    EXPECT_EQ(lines[i].rfind(std::to_string(number) + " ", 0), 0u) << lines[i];
    // The blanks round b1 here, and the bracket after the subject below, keep board 1 from
    // matching board 10 or 100.
    EXPECT_NE(lines[i].find(" b" + std::to_string(board) + " "), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("Board " + std::to_string(board) + "  ["), std::string::npos)
        << lines[i];
  }
  // A message of board 200 read without a board, a search over every board.
  const ProcessResult read =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "hudson", dir.path() + "/", "401"});
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  EXPECT_EQ(SplitLines(read.standard_output).front(), "Message: 401 (board 200)");
  const ProcessResult to =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "to", "hudson", dir.path() + "/", "wanted"});
  ASSERT_EQ(to.exit_code, 0) << to.standard_error;
  ASSERT_EQ(SplitLines(to.standard_output).size(), 1u) << to.standard_output;
  EXPECT_EQ(SplitLines(to.standard_output).front().rfind("400 ", 0), 0u);
}

TEST(KvotmsgHudsonTest, DatesAndTimesWithBytesAbove7FAreShownAsUtf8) {
  // Another program wrote CP437 letters into the date and time of a Hudson header.
  testing::TempDir dir;
  std::unique_ptr<msg::MessageBase> base = msg::HudsonMessageBase::Create(kvot::testing::RealEnv());
  base->SetBasePath("001" + dir.path() + "/");
  ASSERT_EQ(base->OpenBase(), 0);
  base->SetMailKind(msg::kLocalMail);
  base->BeginMessage();
  base->SetFromName("Ann Able");
  base->SetToName("Bob Baker");
  base->SetSubject("Dates");
  base->SetPostDate("12-25-9\x94");
  base->SetPostTime("10:3\xF8");
  base->PutLine("text");
  ASSERT_EQ(base->SaveMessage(), 0);
  base->CloseBase();

  for (const char* command : {"list", "read"}) {
    std::vector<std::string> argv = {KVOT_KVOTMSG_PATH, command, "hudson", dir.path() + "/", "1"};
    // The 1 already in the list is the board; read needs the message number as well, which is also
    // 1.
    if (std::string(command) == "read") argv.push_back("1");
    const ProcessResult result = testing::RunProcess(argv);
    ASSERT_EQ(result.exit_code, 0) << command << ": " << result.standard_error;
    EXPECT_TRUE(IsUtf8(result.standard_output)) << command << ": " << result.standard_output;
    // In CP437 0x94 is ö and 0xF8 is the degree sign. IsUtf8 shows that the output is well formed,
    // this line that the letters are the right ones.
    EXPECT_NE(result.standard_output.find("12-25-9\u00F6 10:3\u00B0"), std::string::npos)
        << command << ": " << result.standard_output;
  }
}

TEST(KvotmsgErrorTest, MissingBasesAndWrongArguments) {
  testing::TempDir dir;
  // A case holds the arguments, the exit code and a part of the error text: 3 for a base that
  // cannot be used, 64 for wrong arguments. The arguments are checked first: board 201 and the
  // command show end with 64 although no base exists there.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* message;
  } cases[] = {
      {{"list", "hudson", dir.path() + "/"}, 3, "no Hudson message base in"},
      {{"list", "jam", dir.File("area")}, 3, "no JAM area"},
      {{"list", "fido", dir.File("missing/")}, 3, "no *.MSG directory"},
      {{"list", "squish", dir.path()}, 64, "unknown message base type"},
      {{"read", "jam", dir.File("area")}, 64, "too few arguments"},
      {{"list", "hudson", dir.path(), "201"}, 64, "BOARD must be a number from 1 to 200"},
      {{"list", "jam", dir.File("area"), "extra"}, 64, "too many arguments"},
      {{"show", "jam", dir.File("area")}, 64, "unknown command"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KVOT_KVOTMSG_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = testing::RunProcess(argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.message;
    EXPECT_NE(result.standard_error.find(c.message), std::string::npos) << result.standard_error;
  }
  // A reader never creates a base it was asked to look into.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // A damaged Hudson base: some of the files missing.
  testing::WriteBytes(dir.File("MSGINFO.BBS"), std::vector<std::uint8_t>(406, 0));
  // MSGINFO.BBS alone is enough for the directory to count as a Hudson base, so the answer is now
  // "damaged" and no longer "missing", again with 3.
  const ProcessResult damaged =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "hudson", dir.path() + "/"});
  EXPECT_EQ(damaged.exit_code, 3);
  EXPECT_NE(damaged.standard_error.find("is damaged"), std::string::npos);

  // A JAM area whose .jhr lost its base header while its texts and index stay: refused in the
  // type's words, and nothing changed.
  testing::TempDir jam;
  // 1000 bytes are 24 short of the 1024 that a JAM base header takes.
  testing::WriteBytes(jam.File("area.jhr"), std::vector<std::uint8_t>(1000, 0));
  testing::WriteBytes(jam.File("area.jdt"), std::vector<std::uint8_t>(64, 'x'));
  testing::WriteBytes(jam.File("area.jdx"), std::vector<std::uint8_t>(8, 0));
  const testing::FileSnapshot before = testing::SnapshotFiles(jam.path());
  const ProcessResult refused =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", jam.File("area")});
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_NE(refused.standard_error.find("its .jhr holds 1000 bytes, less than a base header"),
            std::string::npos)
      << refused.standard_error;
  EXPECT_EQ(testing::SnapshotFiles(jam.path()), before);

  // A whole base header without the area's text file: the open's failure by its error number.
  testing::TempDir partial;
  // 1024 bytes that start with JAM and a zero get past the check that refused the 1000 above, so
  // the failure comes from the file that is not there.
  std::vector<std::uint8_t> header(1024, 0);
  header[0] = 'J';
  header[1] = 'A';
  header[2] = 'M';
  testing::WriteBytes(partial.File("area.jhr"), header);
  const ProcessResult missing =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", partial.File("area")});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_NE(missing.standard_error.find("cannot open " + partial.File("area") + ": error 2\n"),
            std::string::npos)
      << missing.standard_error;
}

}  // namespace
}  // namespace kvot
