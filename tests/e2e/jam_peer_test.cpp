// Our JAM areas against independent JAM programs, run as black boxes: the Node.js package
// fidonet-jam reads an area that our SaveMessage wrote (also after saves killed half way), and
// Debian's crashmail tosses packets that crashwrite made into a new area, which our reading
// operations then read.  (crashmail is never asked to judge our files: its JAM writer computes the
// index CRCs differently, and its reader misreads bytes of 80h and above on 64-bit machines.)
//
// fidonet-jam is installed by the CTest fixture of these tests, once into $KVOT_PEER_CACHE/npm
// where that is set (make test and .ci/run set it), else once per build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fidonet_jam_peer.h"
#include "msgbase/jam_base.h"
#include "msgbase/posted_base.h"
#include "platform/cp437.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using kvot::testing::FindProgram;
using kvot::testing::JsonString;
using kvot::testing::ProcessResult;
using kvot::testing::ReadJamAreaWithFidonetJam;
using kvot::testing::ReadText;
using kvot::testing::RunProcess;
using kvot::testing::SplitLines;
using kvot::testing::TempDir;

// Dates are MM-DD-YY and times HH:MM, two digits to each field, because the test cuts them at
// fixed positions.
struct PostedMessage {
  std::string from;
  std::string to;
  std::string subject;  // CP437
  std::string date;
  std::string time;
  std::vector<std::string> lines;  // CP437, each saved with PutLine
};

// How fidonet-jam decodes the text: CP437 shown as Unicode, each CR a line feed.
std::string DecodedText(const std::vector<std::string>& lines) {
  // Each line gets its line feed, the last one too, so {"a", ""} becomes "a", a line feed and
  // another line feed.
  std::string text;
  for (const std::string& line : lines) text += Cp437ToUtf8(line) + "\n";
  return text;
}

// Saves three messages with our writer, works out the exact lines the peer's script should print
// for them, and compares the two lists whole, so that a missing, extra or reordered message fails
// as surely as a wrong field.
TEST(JamPeerTest, FidonetJamReadsTheAreaWeWrote) {
  kvot::testing::FidonetJam peer;
  std::string why;
  if (!kvot::testing::FindFidonetJam(&peer, &why)) GTEST_SKIP() << "fidonet-jam peer: " << why;

  std::vector<std::string> long_lines;
  // The index goes into each line and picks its fill letter, so lost or swapped lines show in the
  // comparison. Ten lines of 68 characters and eighty of 69 come to 6290 bytes with one line end
  // each.
  for (int i = 0; long_lines.size() < 90; ++i) {
    long_lines.push_back("Line " + std::to_string(i) + ": " + std::string(60, 'a' + i % 26));
  }
  // Literals are broken after \xE1 where an "e" follows, since a hex escape takes in every hex
  // digit after it and would swallow the letter. The years 94, 95 and 03 fall on both sides of the
  // century split below.
  const std::vector<PostedMessage> messages = {
      {"The Votaris",
       "John Doe",
       "Old Questions",
       "12-25-94",
       "10:30",
       {"Question: Which editor do you use?", "", "  1. Blue Wave      12 votes  60%"}},
      {"Ann Able",
       "Bob Baker",
       "Gr\x81\xE1"
       "e aus K\x94ln",
       "06-15-95",
       "21:05",
       {"Sch\x94ne Gr\x81\xE1"
        "e",
        "\xC9\xCD\xCD\xBB box corner"}},
      {"Cid Cole", "Dee Dunn", "A text longer than the in-memory part", "01-02-03", "04:05",
       long_lines},
  };

  TempDir dir;
  const std::string area = dir.File("area");
  {
    // The enclosing block ends the life of the base before the Node.js process opens the same
    // files.
    auto base = JamMessageBase::Create(kvot::testing::RealEnv());
    ASSERT_NE(base, nullptr);
    base->SetBasePath(area);
    ASSERT_EQ(base->CreateBase(0, 0), 0);
    ASSERT_EQ(base->OpenBase(), 0);
    for (const PostedMessage& message : messages) {
      base->SetMailKind(kLocalMail);
      base->BeginMessage();
      base->SetFromName(message.from);
      base->SetToName(message.to);
      base->SetSubject(message.subject);
      base->SetPostDate(message.date);
      base->SetPostTime(message.time);
      for (const std::string& line : message.lines) base->PutLine(line);
      ASSERT_EQ(base->SaveMessage(), 0);
    }
  }

  const ProcessResult read =
      ReadJamAreaWithFidonetJam(peer, area, static_cast<int>(messages.size()), dir.path());
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;

  // The header line comes first: three active messages, numbered from 1.
  std::vector<std::string> expected = {"{\"active\":3,\"base\":1}"};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const PostedMessage& m = messages[i];
    // Reads two digits at a position: in "12-25-94", 0 gives the month 12, 3 the day 25 and 6 the
    // year 94.
    const auto number = [](const std::string& text, std::size_t at) {
      return std::atoi(text.substr(at, 2).c_str());
    };
    // Two-digit years below 80 belong to the 2000s, the others to the 1900s: 03 is 2003, 94 is
    // 1994.
    const int year = number(m.date, 6) < 80 ? 2000 + number(m.date, 6) : 1900 + number(m.date, 6);
    std::string time = "[" + std::to_string(year);
    for (int field : {number(m.date, 0), number(m.date, 3), number(m.time, 0), number(m.time, 3)}) {
      time += "," + std::to_string(field);
    }
    // Seconds are always zero, as the posted time has only hours and minutes. The first message
    // gives [1994,12,25,10,30,0,0].
    time += ",0,0]";
    expected.push_back("{\"number\":" + std::to_string(i + 1) +
                       ",\"from\":" + JsonString(Cp437ToUtf8(m.from)) +
                       ",\"to\":" + JsonString(Cp437ToUtf8(m.to)) +
                       ",\"subj\":" + JsonString(Cp437ToUtf8(m.subject)) + ",\"time\":" + time +
                       ",\"text\":" + JsonString(DecodedText(m.lines)) + "}");
  }
  EXPECT_EQ(SplitLines(read.standard_output), expected);
}

TEST(JamPeerTest, FidonetJamReadsAnAreaWhoseSavesWereKilledAtEachStep) {
  // Saves killed at each of their file steps, each followed by a save that runs to its end and
  // cuts off what the killed one left: fidonet-jam reads every message the area then holds, as
  // our readers do, numbered one after the other.
  kvot::testing::FidonetJam peer;
  std::string why;
  if (!kvot::testing::FindFidonetJam(&peer, &why)) GTEST_SKIP() << "fidonet-jam peer: " << why;
  TempDir dir;
  // A complete message goes in first, so that even the save killed at step 1 meets an area that
  // already holds something.
  ASSERT_EQ(
      testing::PostReport(kvot::testing::RealEnv(), testing::kJamFormat, dir.path(), "Earlier"), 0);
  const int steps = testing::CountPostingSteps(kvot::testing::RealEnv(), testing::kJamFormat,
                                               dir.path(), "Killed");
  // Steps count from 1 up to and including the last. The step number is part of both subjects, so
  // a failure shows which kill it belongs to.
  for (int step = 1; step <= steps; ++step) {
    testing::PostKilledAt(kvot::testing::RealEnv(), testing::kJamFormat, dir.path(),
                          "Killed at " + std::to_string(step), step);
    ASSERT_EQ(testing::PostReport(kvot::testing::RealEnv(), testing::kJamFormat, dir.path(),
                                  "After " + std::to_string(step)),
              0);
  }
  const testing::BaseView ours =
      testing::ReadBase(kvot::testing::RealEnv(), testing::kJamFormat, dir.path());
  ASSERT_TRUE(ours.problems.empty()) << ours;
  // A floor, not an exact count: "Earlier" and one "After" for each step must be there, while a
  // killed save may or may not have got its message in.
  ASSERT_GE(ours.subjects.size(), static_cast<std::size_t>(steps) + 1);

  const ProcessResult read = ReadJamAreaWithFidonetJam(
      peer, dir.path() + "/area", static_cast<int>(ours.subjects.size()), dir.path());
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const std::vector<std::string> lines = SplitLines(read.standard_output);
  // One line for the header and one for each message our own reader found.
  ASSERT_EQ(lines.size(), ours.subjects.size() + 1) << read.standard_output;
  for (std::size_t i = 0; i < ours.subjects.size(); ++i) {
    const std::string& line = lines[i + 1];
    const std::string& subject = ours.subjects[i];
    // rfind with position 0 tests how the line begins, and the comma after the number keeps 1 from
    // matching 10.
    EXPECT_EQ(line.rfind("{\"number\":" + std::to_string(i + 1) + ",", 0), 0u) << line;
    // The expected text is derived from the subject, so a header joined to the body of another
    // save is caught. The subjects are plain ASCII and need no conversion from CP437.
    EXPECT_NE(line.find("\"subj\":" + JsonString(subject)), std::string::npos) << line;
    EXPECT_NE(line.find("\"text\":" + JsonString(DecodedText(testing::ReportLines(subject)))),
              std::string::npos)
        << line;
  }
}

// A minimal crashmail configuration: one echo area in JAM at `jam_area`, everything else of
// crashmail's inside `root`.
std::string CrashmailSettings(const std::string& root, const std::string& jam_area) {
  // Only puts quotes round the path and escapes nothing, so the root must not contain a double
  // quote.
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  // The area name KVOTTEST and the address 2:200/1 must stay the same as the AREA and TOADDR that
  // the test hands to crashwrite.
  return "SYSOP \"Sysop\"\n"
         "LOGFILE " +
         quoted(root + "/crashmail.log") +
         "\n"
         "LOGLEVEL 3\n"
         "DUPEFILE " +
         quoted(root + "/dupes") +
         " 200\n"
         "DUPEMODE IGNORE\n"
         "INBOUND " +
         quoted(root + "/inbound") +
         "\n"
         "OUTBOUND " +
         quoted(root + "/outbound") +
         "\n"
         "TEMPDIR " +
         quoted(root + "/tmp") +
         "\n"
         "CREATEPKTDIR " +
         quoted(root + "/tmp") +
         "\n"
         "PACKETDIR " +
         quoted(root + "/outbound") +
         "\n"
         "STATSFILE " +
         quoted(root + "/stats") +
         "\n"
         "AKA 2:200/1\n"
         "NETMAIL \"NETMAIL\" 2:200/1 MSG " +
         quoted(root + "/netmail") +
         "\n"
         "AREA \"BAD\" 2:200/1 MSG " +
         quoted(root + "/bad") +
         "\n"
         "AREA \"KVOTTEST\" 2:200/1 JAM " +
         quoted(jam_area) + "\n";
}

// Goes through three programs: crashwrite packs each message, crashmail tosses the packets into a
// JAM area that does not exist yet, and then our JamMessageBase and kvotmsg read it. The checks
// expect the messages numbered in the order in which crashwrite was run.
TEST(JamPeerTest, WeReadWhatCrashmailTossedIntoANewArea) {
  const std::string crashmail = FindProgram("crashmail");
  const std::string crashwrite = FindProgram("crashwrite");
  if (crashmail.empty() || crashwrite.empty()) {
    GTEST_SKIP() << "crashmail peer: crashmail and crashwrite are not installed";
  }
  struct Posted {
    std::string from;
    std::string to;
    std::string subject;
    std::vector<std::string> lines;
  };
  // Rows stay at 21 characters or fewer. Body lines have to be shorter than the width of 79 given
  // to NextTextLine below, or wrapping would break the line by line comparison.
  std::vector<std::string> many_lines;
  for (int i = 0; i < 80; ++i) many_lines.push_back("Row " + std::to_string(i) + " of a long text");
  const std::vector<Posted> posted = {
      {"Alice Adams", "Bob Brown", "First subject", {"Hello there", "second line"}},
      {"Carl K\x94hler",
       "Dora D\x84nzer",
       "Gr\x81\xE1"
       "e",
       {"Gr\x81\xE1"
        "e aus K\x94ln",
        ""}},
      {"Eve Evans", "All", "Many lines", many_lines},
  };

  TempDir dir;
  const std::string root = dir.path();
  // "packets" carries the messages from crashwrite to crashmail and "jam" will hold the area. Only
  // the directory of the area is made here; the area's files are left to crashmail.
  for (const char* sub : {"inbound", "outbound", "tmp", "netmail", "bad", "packets", "jam"}) {
    std::filesystem::create_directory(root + "/" + sub);
  }
  const std::string area = root + "/jam/kvottest";
  const std::string settings = root + "/crashmail.prefs";
  const std::string config = CrashmailSettings(root, area);
  kvot::testing::WriteBytes(settings, std::vector<std::uint8_t>(config.begin(), config.end()));
  for (std::size_t i = 0; i < posted.size(); ++i) {
    std::string text;
    // The CP437 bytes go into the file as they are, with no conversion to UTF-8, since the header
    // and text checks below compare against the same raw bytes.
    for (const std::string& line : posted[i].lines) text += line + "\n";
    const std::string text_file = root + "/text" + std::to_string(i) + ".txt";
    kvot::testing::WriteBytes(text_file, std::vector<std::uint8_t>(text.begin(), text.end()));
    // The sender's address, 2:200/5, differs from the receiving 2:200/1, so the address check
    // below shows that the sender's was read and not the area's own.
    const ProcessResult write = RunProcess(
        {crashwrite, "DIR", root + "/packets", "FROMNAME", posted[i].from, "FROMADDR", "2:200/5",
         "TONAME", posted[i].to, "TOADDR", "2:200/1", "SUBJECT", posted[i].subject, "AREA",
         "KVOTTEST", "ORIGIN", "KVOT test origin", "TEXT", text_file});
    ASSERT_EQ(write.exit_code, 0) << write.standard_output << write.standard_error;
  }
  const ProcessResult toss =
      RunProcess({crashmail, "SETTINGS", settings, "TOSSDIR", root + "/packets", "NOSECURITY"});
  ASSERT_EQ(toss.exit_code, 0) << toss.standard_output << toss.standard_error;

  auto base = JamMessageBase::Create(kvot::testing::RealEnv());
  ASSERT_NE(base, nullptr);
  base->SetBasePath(area);
  // Checked before opening, with crashmail's output as the message, so that an area never created
  // is told apart from one we fail to open.
  ASSERT_TRUE(base->BaseExists()) << toss.standard_output;
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(base->CountMessages(), 3);
  EXPECT_EQ(base->GetHighMsgNumber(), 3);
  std::size_t i = 0;
  // i moves along with the seek. The bound inside the loop stops at a message too many before
  // posted is indexed past its end; the comparison after the loop catches one too few.
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext(), ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    ASSERT_LT(i, posted.size());
    base->LoadHeader();
    ASSERT_EQ(base->Error(), 0);
    EXPECT_EQ(base->GetMsgNumber(), static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(base->GetFromName(), posted[i].from);
    EXPECT_EQ(base->GetToName(), posted[i].to);
    EXPECT_EQ(base->GetSubject(), posted[i].subject);
    EXPECT_EQ(base->GetOrigAddress(), (NetAddress{2, 200, 5, 0}));
    base->LoadText();
    std::vector<std::string> lines;
    while (!base->AtTextEnd() && lines.size() < 1000) lines.push_back(base->NextTextLine(79));
    // At least two lines must follow the body. The last of them has to be the origin line, with
    // the sender's address written out with its point: 2:200/5.0.
    ASSERT_GE(lines.size(), posted[i].lines.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + posted[i].lines.size()),
              posted[i].lines);
    EXPECT_EQ(lines.back(), " * Origin: KVOT test origin (2:200/5.0)");
  }
  EXPECT_EQ(i, posted.size());

  // The sysop's view of the same area through kvotmsg.
  const ProcessResult list = RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", area});
  ASSERT_EQ(list.exit_code, 0) << list.standard_error;
  const std::vector<std::string> listed = SplitLines(list.standard_output);
  // The list has one line for each message and no heading, so line k belongs to message k + 1.
  // kvotmsg prints UTF-8, hence the conversion of the expected names.
  ASSERT_EQ(listed.size(), posted.size());
  for (std::size_t k = 0; k < posted.size(); ++k) {
    EXPECT_NE(listed[k].find(Cp437ToUtf8(posted[k].subject)), std::string::npos) << listed[k];
    EXPECT_NE(listed[k].find(Cp437ToUtf8(posted[k].from)), std::string::npos) << listed[k];
  }
  const ProcessResult read = RunProcess({KVOT_KVOTMSG_PATH, "read", "jam", area, "1"});
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const std::vector<std::string> shown = SplitLines(read.standard_output);
  // Seven lines come before the text, with the sender at index 1 and the subject at index 3. The
  // first message has two lines, so at least nine are needed before indices 7 and 8 are read.
  ASSERT_GE(shown.size(), 7 + posted[0].lines.size());
  EXPECT_EQ(shown[1], "From:    " + Cp437ToUtf8(posted[0].from));
  EXPECT_EQ(shown[3], "Subject: " + Cp437ToUtf8(posted[0].subject));
  for (std::size_t k = 0; k < posted[0].lines.size(); ++k) {
    EXPECT_EQ(shown[7 + k], Cp437ToUtf8(posted[0].lines[k]));
  }
}

}  // namespace
}  // namespace kvot::msg
