// Debian's crashmail as a peer of the Fido *.MSG type: crashwrite makes packets, crashmail
// tosses them into a fresh netmail and a fresh echomail *.MSG directory, and our reading
// operations read what it wrote.  Messages we save before and after the toss share the
// directory with crashmail's, one file per message; crashmail's scan reads a directory whose saves
// were killed half way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/fido_base.h"
#include "msgbase/fido_directory.h"
#include "msgbase/posted_base.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using kvot::testing::ProcessResult;
using kvot::testing::RunProcess;
using kvot::testing::TempDir;

// The full name of `program` found along PATH, or "".
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + program;
    if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

struct ReadMessage {
  std::int32_t number = 0;
  std::string from;
  std::string to;
  NetAddress orig;
  NetAddress dest;
  std::vector<std::string> body = {};  // the lines that are no control lines
};

class CrashmailFidoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crashwrite_ = FindOnPath("crashwrite");
    crashmail_ = FindOnPath("crashmail");
    if (crashwrite_.empty() || crashmail_.empty()) {
      GTEST_SKIP() << "peer crashmail (Debian package crashmail, with crashwrite) is not "
                      "installed, so there is nothing to toss with; .ci/run installs it";
    }
    for (const char* name : {"inbound", "outbound", "packets", "tmp", "netmail", "echo", "bad"}) {
      std::filesystem::create_directory(dir_.File(name));
    }
    // The least crashmail needs: its paths, our address, and the three areas as *.MSG
    // directories; no duplicate check, no routing, so every netmail is imported.
    const std::string config =
        "SYSOP \"Test Sysop\"\n"
        "LOGFILE \"" +
        dir_.File("crashmail.log") +
        "\"\n"
        "LOGLEVEL 3\n"
        "DUPEMODE IGNORE\n"
        "INBOUND \"" +
        dir_.File("inbound") +
        "\"\n"
        "OUTBOUND \"" +
        dir_.File("outbound") +
        "\"\n"
        "TEMPDIR \"" +
        dir_.File("tmp") +
        "\"\n"
        "CREATEPKTDIR \"" +
        dir_.File("tmp") +
        "\"\n"
        "PACKETDIR \"" +
        dir_.File("outbound") +
        "\"\n"
        "STATSFILE \"" +
        dir_.File("tmp/crashmail.stats") +
        "\"\n"
        "NOROUTE\n"
        "AKA 2:250/10\n"
        // Where a scan sends the netmail it finds, without NOROUTE.
        "NODE 2:250/20 \"\" \"\" PACKNETMAIL\n"
        "ROUTE \"*\" \"2:250/20\" 2:250/10\n"
        "NETMAIL \"NETMAIL\" 2:250/10 MSG \"" +
        dir_.File("netmail") +
        "\"\n"
        "AREA \"BAD\" 2:250/10 MSG \"" +
        dir_.File("bad") +
        "\"\n"
        "AREA \"TEST.ECHO\" 2:250/10 MSG \"" +
        dir_.File("echo") + "\"\n";
    kvot::testing::WriteBytes(dir_.File("crashmail.prefs"),
                              std::vector<std::uint8_t>(config.begin(), config.end()));
  }

  // A packet made by crashwrite with the text `body`.
  void Write(const std::vector<std::string>& arguments, const std::string& body) {
    const std::string text_file = dir_.File("text" + std::to_string(++texts_) + ".txt");
    kvot::testing::WriteBytes(text_file, std::vector<std::uint8_t>(body.begin(), body.end()));
    std::vector<std::string> argv = {crashwrite_, "DIR", dir_.File("packets")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"TEXT", text_file});
    const ProcessResult result = RunProcess(argv);
    ASSERT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
  }

  void Toss() {
    const ProcessResult result = RunProcess({crashmail_, "SETTINGS", dir_.File("crashmail.prefs"),
                                             "TOSSDIR", dir_.File("packets"), "NOSECURITY"});
    ASSERT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
  }

  // Saves a message of ours into `area`; its number.
  std::int32_t SaveOurs(const std::string& area, const std::string& subject) {
    const auto base = FidoMessageBase::Create(kvot::testing::RealEnv());
    EXPECT_NE(base, nullptr);
    if (base == nullptr) return 0;
    base->SetBasePath(dir_.File(area));
    base->BeginMessage();
    base->SetFromName("The Votaris");
    base->SetToName("Sysop");
    base->SetSubject(subject);
    base->SetPostDate("06-15-95");
    base->SetPostTime("21:05");
    base->PutLine("Our text");
    EXPECT_EQ(base->SaveMessage(), 0);
    return base->GetMsgNumber();
  }

  // Every message of `area` in number order, keyed by subject.
  std::map<std::string, ReadMessage> ReadArea(const std::string& area,
                                              std::vector<std::int32_t>* numbers) {
    std::map<std::string, ReadMessage> messages;
    const auto base = FidoMessageBase::Create(kvot::testing::RealEnv());
    EXPECT_NE(base, nullptr);
    if (base == nullptr) return messages;
    base->SetBasePath(dir_.File(area));
    base->SetDefaultZone(2);
    for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      EXPECT_EQ(base->LoadError(), 0) << "message " << base->GetMsgNumber();
      ReadMessage message{.number = base->GetMsgNumber(),
                          .from = base->GetFromName(),
                          .to = base->GetToName(),
                          .orig = base->GetOrigAddress(),
                          .dest = base->GetDestAddress()};
      base->LoadText();
      while (!base->AtTextEnd()) {
        const std::string line = base->NextTextLine(kMaxLineLength);
        if (line.empty() || line.front() != '\x01') message.body.push_back(line);
      }
      // A text that ends with CR reads one empty line more.
      if (!message.body.empty() && message.body.back().empty()) message.body.pop_back();
      numbers->push_back(message.number);
      messages[base->GetSubject()] = message;
    }
    return messages;
  }

  TempDir dir_;
  std::string crashwrite_;
  std::string crashmail_;
  int texts_ = 0;
};

TEST_F(CrashmailFidoTest, TossedMessagesReadBack) {
  const std::string cp437_subject =
      "Gr\x81\xE1"
      "e aus K\x94ln";
  const std::string long_line = [] {
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
    return words;
  }();
  ASSERT_LT(long_line.size(), kMaxLineLength);

  ASSERT_EQ(SaveOurs("netmail", "Ours before"), 2);
  ASSERT_NO_FATAL_FAILURE(
      Write({"FROMNAME", "Anna Sender", "FROMADDR", "1:2/3.4", "TONAME", "Bert Receiver", "TOADDR",
             "2:250/10.7", "SUBJECT", "Points on both ends"},
            "Hello there\nSecond line\n"));
  ASSERT_NO_FATAL_FAILURE(Write({"FROMNAME", "Carl Sender", "FROMADDR", "2:250/20", "TONAME",
                                 "Sysop", "TOADDR", "2:250/10", "SUBJECT", cp437_subject},
                                "\x84hnlich \x81"
                                "ber \x9B\n" +
                                    long_line + "\n\nAfter an empty line\n"));
  ASSERT_NO_FATAL_FAILURE(
      Write({"FROMNAME", "Dora Echo", "FROMADDR", "2:250/20", "TONAME", "All", "SUBJECT",
             "Echo subject", "AREA", "TEST.ECHO", "ORIGIN", "Test origin"},
            "Echo body\n"));
  ASSERT_NO_FATAL_FAILURE(Toss());
  ASSERT_EQ(SaveOurs("netmail", "Ours after"), 5);

  // crashmail went on from our number, and we from its: one lower-case file per message.
  EXPECT_EQ(ListFidoMessages(kvot::testing::Disk(), dir_.File("netmail")),
            (std::vector<std::uint16_t>{2, 3, 4, 5}));
  for (const char* name : {"2.msg", "3.msg", "4.msg", "5.msg"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_.File("netmail") + "/" + name)) << name;
  }

  std::vector<std::int32_t> numbers;
  const std::map<std::string, ReadMessage> netmail = ReadArea("netmail", &numbers);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 3, 4, 5}));
  ASSERT_EQ(netmail.size(), 4u);

  const ReadMessage& points = netmail.at("Points on both ends");
  EXPECT_EQ(points.from, "Anna Sender");
  EXPECT_EQ(points.to, "Bert Receiver");
  EXPECT_EQ(points.orig, (NetAddress{.zone = 1, .net = 2, .node = 3, .point = 4}));
  EXPECT_EQ(points.dest, (NetAddress{.zone = 2, .net = 250, .node = 10, .point = 7}));
  EXPECT_EQ(points.body, (std::vector<std::string>{"Hello there", "Second line"}));

  const ReadMessage& cp437 = netmail.at(cp437_subject);
  EXPECT_EQ(cp437.from, "Carl Sender");
  EXPECT_EQ(cp437.to, "Sysop");
  EXPECT_EQ(cp437.orig, (NetAddress{.zone = 2, .net = 250, .node = 20, .point = 0}));
  EXPECT_EQ(cp437.dest, (NetAddress{.zone = 2, .net = 250, .node = 10, .point = 0}));
  EXPECT_EQ(cp437.body, (std::vector<std::string>{"\x84hnlich \x81"
                                                  "ber \x9B",
                                                  long_line, "", "After an empty line"}));

  EXPECT_EQ(netmail.at("Ours before").body, std::vector<std::string>{"Our text"});
  EXPECT_EQ(netmail.at("Ours after").from, "The Votaris");

  numbers.clear();
  const std::map<std::string, ReadMessage> echo = ReadArea("echo", &numbers);
  ASSERT_EQ(echo.size(), 1u);
  const ReadMessage& echoed = echo.at("Echo subject");
  EXPECT_EQ(echoed.from, "Dora Echo");
  EXPECT_EQ(echoed.to, "All");
  // The body, then the tear line and the origin line that every echomail message carries.
  ASSERT_EQ(echoed.body.size(), 3u);
  EXPECT_EQ(echoed.body[0], "Echo body");
  EXPECT_EQ(echoed.body[1].substr(0, 3), "---");
  EXPECT_EQ(echoed.body[2].substr(0, 22), " * Origin: Test origin");

  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("bad")));

  // The sysop's view of crashmail's first message through kvotmsg.
  const kvot::testing::ProcessResult read =
      kvot::testing::RunProcess({KVOT_KVOTMSG_PATH, "read", "fido", dir_.File("netmail"), "3"});
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const std::vector<std::string> shown = kvot::testing::SplitLines(read.standard_output);
  ASSERT_GE(shown.size(), 9u) << read.standard_output;
  EXPECT_EQ(shown[1], "From:    Anna Sender");
  EXPECT_EQ(shown[2], "To:      Bert Receiver");
  EXPECT_EQ(shown[3], "Subject: Points on both ends");
  std::vector<std::string> body;
  for (std::size_t k = 7; k < shown.size(); ++k) {
    if (shown[k].rfind("^A", 0) != 0) body.push_back(shown[k]);  // control lines left out
  }
  EXPECT_EQ(body, (std::vector<std::string>{"Hello there", "Second line"}));
}

TEST_F(CrashmailFidoTest, CrashmailExportsEveryMessageOfADirectoryWhoseSavesWereKilled) {
  // Saves killed at each of their file steps, each followed by a save that runs to its end:
  // crashmail's scan reads every message the directory then holds (a file it cannot read, such
  // as one cut short, it reports and leaves), and finds nothing else there.
  const std::string netmail = dir_.File("netmail");
  ASSERT_EQ(testing::PostReport(kvot::testing::RealEnv(), testing::kFidoFormat, netmail, "Earlier",
                                /*netmail=*/true),
            0);
  const int steps =
      testing::CountPostingSteps(kvot::testing::RealEnv(), testing::kFidoFormat, netmail, "Killed");
  for (int step = 1; step <= steps; ++step) {
    testing::PostKilledAt(kvot::testing::RealEnv(), testing::kFidoFormat, netmail,
                          "Killed at " + std::to_string(step), step,
                          /*netmail=*/true);
    ASSERT_EQ(testing::PostReport(kvot::testing::RealEnv(), testing::kFidoFormat, netmail,
                                  "After " + std::to_string(step),
                                  /*netmail=*/true),
              0);
  }
  const testing::BaseView ours =
      testing::ReadBase(kvot::testing::RealEnv(), testing::kFidoFormat, netmail);
  ASSERT_TRUE(ours.problems.empty()) << ours;
  EXPECT_EQ(testing::Leftovers(kvot::testing::RealEnv().files, testing::kFidoFormat, netmail),
            std::vector<std::string>{});

  // crashmail tells what it exports, and what it cannot read, at log level 6; the scan routes
  // netmail to 2:250/20 instead of taking it back into the area.
  std::string prefs = kvot::testing::ReadText(dir_.File("crashmail.prefs"));
  prefs.replace(prefs.find("LOGLEVEL 3"), 10, "LOGLEVEL 6");
  prefs.erase(prefs.find("NOROUTE\n"), 8);
  kvot::testing::WriteBytes(dir_.File("crashmail.prefs"),
                            std::vector<std::uint8_t>(prefs.begin(), prefs.end()));
  const ProcessResult scan =
      RunProcess({crashmail_, "SETTINGS", dir_.File("crashmail.prefs"), "SCAN"});
  ASSERT_EQ(scan.exit_code, 0) << scan.standard_output << scan.standard_error;
  const std::string log = kvot::testing::ReadText(dir_.File("crashmail.log"));
  std::size_t exported = 0;
  for (std::size_t at = log.find("Exporting message #"); at != std::string::npos;
       at = log.find("Exporting message #", at + 1)) {
    ++exported;
  }
  EXPECT_EQ(exported, ours.subjects.size()) << log;
  EXPECT_EQ(log.find("ignored"), std::string::npos) << log;
  EXPECT_EQ(log.find("EOF"), std::string::npos) << log;
}

TEST_F(CrashmailFidoTest, FindsAndLastReadOverTossedMessages) {
  for (const char* to : {"Bert Receiver", "Someone Else", "bert receiver"}) {
    ASSERT_NO_FATAL_FAILURE(Write({"FROMNAME", "Anna Sender", "FROMADDR", "2:250/20", "TONAME", to,
                                   "TOADDR", "2:250/10", "SUBJECT", std::string("To ") + to},
                                  "Text\n"));
  }
  ASSERT_NO_FATAL_FAILURE(Toss());
  const auto base = FidoMessageBase::Create(kvot::testing::RealEnv());
  ASSERT_NE(base, nullptr);
  base->SetBasePath(dir_.File("netmail"));
  EXPECT_EQ(base->CountMessages(), 3);
  std::vector<std::int32_t> found;
  for (base->FindToFirst("BERT RECEIVER", ""); base->FindToFound(); base->FindToNext()) {
    found.push_back(base->GetMsgNumber());
  }
  EXPECT_EQ(found, (std::vector<std::int32_t>{2, 4}));

  // Marking a tossed message received rewrites it under its own name.
  base->SetPosition(2);
  base->LoadHeader();
  base->SetReceivedFlag(true);
  base->RewriteHeader();
  EXPECT_EQ(base->RewriteError(), 0);
  base->SetLastRead(1, 2);
  EXPECT_EQ(base->GetLastRead(1), 2);
  found.clear();
  for (base->FindToFirst("Bert Receiver", ""); base->FindToFound(); base->FindToNext()) {
    found.push_back(base->GetMsgNumber());
  }
  EXPECT_EQ(found, std::vector<std::int32_t>{4});
  EXPECT_EQ(ListFidoMessages(kvot::testing::Disk(), dir_.File("netmail")),
            (std::vector<std::uint16_t>{2, 3, 4}));
}

}  // namespace
}  // namespace kvot::msg
