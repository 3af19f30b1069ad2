// The message base after the run that follows a stopped night, read back whole by the real
// kvotmsg (its list, and the read of each message) and by the peers where they read the
// format: fidonet-jam for JAM, Debian crashmail's scan for Fido.  The nights are stopped at
// each step of their postings, by a kill, a failing step, a short write or the break key, and
// the next run after a kill or a failing step is killed again at each step of its own postings
// (stopped_nights.h); a stop anywhere else leaves the base as one uninterrupted night does.
// Each base that the runs to the end leave is read once: the same bytes read the same.
//
// Each reader must see what it sees of one uninterrupted night, message numbers aside: each
// report once and whole, the earlier messages as they were, nothing damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fidonet_jam_peer.h"
#include "night_tree.h"
#include "stopped_nights.h"
#include "test_support.h"

namespace kvot {
namespace {

using testing::Night;
using testing::NightOutcome;
using testing::NightTree;
using testing::ProcessResult;
using testing::RunProcess;
using testing::SplitLines;
using testing::Stop;

// What the readers make of a base, message numbers left out; each list sorted.
struct BaseReading {
  std::vector<std::string> listed;    // kvotmsg list, a line per message
  std::vector<std::string> shown;     // kvotmsg read of each message, its lines after the first
  std::vector<std::string> peer;      // the peer's view of each message
  std::vector<std::string> problems;  // what a reader refused or found damaged
  bool operator==(const BaseReading&) const = default;
};

void PrintTo(const BaseReading& reading, std::ostream* out) {
  *out << reading.listed.size() << " listed:";
  for (const std::string& line : reading.listed) *out << "\n  " << line;
  for (const std::string& text : reading.shown) *out << "\n  read: " << text;
  *out << "\n" << reading.peer.size() << " seen by the peer";
  for (const std::string& line : reading.peer) *out << "\n  " << line;
  for (const std::string& problem : reading.problems) *out << "\n  problem: " << problem;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// The Local attribute of a *.MSG header, and where the attributes are.
constexpr std::uint16_t kFidoLocal = 0x0100;
constexpr std::size_t kFidoAttributeOffset = 186;
constexpr std::size_t kFidoHeaderSize = 190;

class StoppedNightReadBackTest : public testing::DiskNightTest {
 protected:
  void SetUp() override {
    switch (night_.format()) {
      case testing::kJamFormat:
        if (!testing::FindFidonetJam(&fidonet_jam_, &no_peer_)) {
          no_peer_ = "fidonet-jam peer: " + no_peer_;
        }
        break;
      case testing::kFidoFormat:
        crashmail_ = testing::FindProgram("crashmail");
        if (crashmail_.empty()) {
          no_peer_ =
              "peer crashmail (Debian package crashmail) is not installed; .ci/run "
              "installs it";
        }
        break;
      default:
        break;
    }
  }

  // The arguments that name the base to kvotmsg after its command.
  std::vector<std::string> KvotmsgBase() const {
    const ConfigRecord& config = night_.tree().config;
    switch (night_.format()) {
      case testing::kHudsonFormat:
        return {"hudson", config.HudsonPath(), std::to_string(config.HudsonBoard())};
      case testing::kJamFormat:
        return {"jam", config.JamPath()};
      default:
        return {"fido", config.FidoPath()};
    }
  }

  ProcessResult Kvotmsg(const std::string& command, const std::string& number = "") const {
    std::vector<std::string> argv = {KVOT_KVOTMSG_PATH, command};
    for (const std::string& argument : KvotmsgBase()) argv.push_back(argument);
    if (!number.empty()) argv.push_back(number);
    return RunProcess(argv);
  }

  // The base as the readers read it now.
  BaseReading Read() {
    BaseReading reading;
    const ProcessResult list = Kvotmsg("list");
    if (list.exit_code != 0) reading.problems.push_back("kvotmsg list: " + list.standard_error);
    static const std::regex kNumber("^[0-9]+ +");
    for (const std::string& line : SplitLines(list.standard_output)) {
      const std::string number = line.substr(0, line.find(' '));
      if (line.find("damaged") != std::string::npos || line.find("text-cut") != std::string::npos) {
        reading.problems.push_back("kvotmsg lists " + line);
      }
      reading.listed.push_back(std::regex_replace(line, kNumber, ""));
      const ProcessResult read = Kvotmsg("read", number);
      const std::vector<std::string> shown = SplitLines(read.standard_output);
      // "Message: 5", or for Hudson "Message: 5 (board 7)".
      const std::string heading = "Message: " + number;
      if (read.exit_code != 0 || shown.empty() ||
          (shown[0] != heading && !shown[0].starts_with(heading + " ("))) {
        reading.problems.push_back("kvotmsg read " + number + ": exit " +
                                   std::to_string(read.exit_code) + " " + read.standard_error);
      }
      const std::string text = Joined(shown, 1);
      if (text.find("-- the text is cut short here --") != std::string::npos) {
        reading.problems.push_back("kvotmsg reads message " + number + " cut short");
      }
      reading.shown.push_back(text);
    }
    if (night_.format() == testing::kJamFormat) ReadWithFidonetJam(&reading);
    if (night_.format() == testing::kFidoFormat) ScanWithCrashmail(&reading);
    for (auto* list : {&reading.listed, &reading.shown, &reading.peer}) {
      std::sort(list->begin(), list->end());
    }
    return reading;
  }

  // fidonet-jam's line for each message, its number left out, after the area's counts.
  void ReadWithFidonetJam(BaseReading* reading) {
    if (!no_peer_.empty()) return;
    const testing::TempDir scratch;
    const auto count = static_cast<int>(reading->listed.size());
    const ProcessResult read = testing::ReadJamAreaWithFidonetJam(
        fidonet_jam_, night_.tree().config.JamPath(), count, scratch.path());
    if (read.exit_code != 0) reading->problems.push_back("fidonet-jam: " + read.standard_error);
    const std::vector<std::string> lines = SplitLines(read.standard_output);
    if (lines.size() != reading->listed.size() + 1) {
      reading->problems.push_back("fidonet-jam reads " + std::to_string(lines.size()) +
                                  " lines: " + read.standard_output);
    }
    static const std::regex kNumber("^\\{\"number\":[0-9]+,");
    for (const std::string& line : lines) {
      reading->peer.push_back(std::regex_replace(line, kNumber, "{"));
    }
  }

  // crashmail's scan of a copy of the directory in which every message is marked local, as the
  // scan exports only messages written on this system: each message it exports, by sender and
  // recipient, and the problems it meets.  Every text of the uninterrupted night's messages
  // must be in the packets exactly once.
  void ScanWithCrashmail(BaseReading* reading) {
    if (!no_peer_.empty()) return;
    const testing::TempDir scratch;
    const std::string root = scratch.path();
    for (const char* name : {"inbound", "outbound", "tmp", "netmail"}) {
      std::filesystem::create_directory(root + "/" + name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(night_.tree().config.FidoPath())) {
      std::vector<std::uint8_t> bytes = testing::ReadBytes(entry.path().string());
      if (bytes.size() >= kFidoHeaderSize) {
        bytes[kFidoAttributeOffset] |= kFidoLocal & 0xFF;
        bytes[kFidoAttributeOffset + 1] |= kFidoLocal >> 8;
      }
      testing::WriteBytes(root + "/netmail/" + entry.path().filename().string(), bytes);
    }
    // The scan routes every netmail message to 2:250/20, in a packet left in outbound.
    const std::string prefs =
        "SYSOP \"Sysop\"\n"
        "LOGFILE \"" +
        root +
        "/crashmail.log\"\n"
        "LOGLEVEL 6\n"
        "INBOUND \"" +
        root +
        "/inbound\"\n"
        "OUTBOUND \"" +
        root +
        "/outbound\"\n"
        "TEMPDIR \"" +
        root +
        "/tmp\"\n"
        "CREATEPKTDIR \"" +
        root +
        "/tmp\"\n"
        "PACKETDIR \"" +
        root +
        "/outbound\"\n"
        "STATSFILE \"" +
        root +
        "/tmp/crashmail.stats\"\n"
        "AKA 2:250/10\n"
        "NODE 2:250/20 \"\" \"\" PACKNETMAIL\n"
        "ROUTE \"*\" \"2:250/20\" 2:250/10\n"
        "NETMAIL \"NETMAIL\" 2:250/10 MSG \"" +
        root + "/netmail\"\n";
    testing::WriteBytes(root + "/crashmail.prefs",
                        std::vector<std::uint8_t>(prefs.begin(), prefs.end()));
    const ProcessResult scan =
        RunProcess({crashmail_, "SETTINGS", root + "/crashmail.prefs", "SCAN"});
    if (scan.exit_code != 0) reading->problems.push_back("crashmail: " + scan.standard_output);
    const std::string log = testing::ReadText(root + "/crashmail.log");
    for (const char* complaint : {"ignored", "EOF"}) {
      if (log.find(complaint) != std::string::npos) {
        reading->problems.push_back(std::string("crashmail's log: ") + log);
      }
    }
    static const std::regex kExported("Exporting message #[0-9]+ (from .*) at ");
    for (const std::string& line : SplitLines(log)) {
      std::smatch match;
      if (std::regex_search(line, match, kExported)) reading->peer.push_back(match[1]);
    }
    std::string packets;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/outbound")) {
      if (entry.path().extension() == ".pkt") packets += testing::ReadText(entry.path().string());
    }
    for (const std::string& text : fido_texts_) {
      std::size_t copies = 0;
      for (std::size_t at = packets.find(text); at != std::string::npos;
           at = packets.find(text, at + 1)) {
        ++copies;
      }
      if (copies != 1) {
        reading->problems.push_back("crashmail exports " + std::to_string(copies) +
                                    " copies of the text that begins " + text.substr(0, 60));
      }
    }
  }

  // The texts of the Fido messages (the bytes after the header, up to the closing zero).
  void TakeFidoTexts() {
    for (const auto& entry : std::filesystem::directory_iterator(night_.tree().config.FidoPath())) {
      const std::string bytes = testing::ReadText(entry.path().string());
      if (bytes.size() <= kFidoHeaderSize) continue;
      fido_texts_.push_back(
          bytes.substr(kFidoHeaderSize, bytes.find('\0', kFidoHeaderSize) - kFidoHeaderSize));
    }
  }

  // The bytes of the base's files as they are now.
  std::map<std::string, std::vector<std::uint8_t>> BaseBytes() const {
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (auto& [path, file] : testing::SnapshotFiles(night_.tree().root() + "/msgbase")) {
      bytes[path] = std::move(file.first);
    }
    return bytes;
  }

  testing::FidonetJam fidonet_jam_;
  std::string crashmail_;
  std::string no_peer_;  // why the format's peer cannot read, when it cannot
  std::vector<std::string> fido_texts_;
};

TEST_P(StoppedNightReadBackTest, TheReadersReadTheBaseOfEveryStoppedNightAsOfOneUninterrupted) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();
  ASSERT_EQ(expected.reports.size(), 2u);
  if (night_.format() == testing::kFidoFormat) TakeFidoTexts();
  const BaseReading uninterrupted = Read();
  ASSERT_EQ(uninterrupted.problems, std::vector<std::string>{})
      << ::testing::PrintToString(uninterrupted);
  ASSERT_EQ(uninterrupted.listed.size(), GetParam().earlier_messages ? 4u : 2u);

  std::set<std::map<std::string, std::vector<std::uint8_t>>> bases;
  bases.insert(BaseBytes());
  const auto check = [&](int code, const std::string& where) {
    EXPECT_EQ(code, 0) << where;
    EXPECT_EQ(night_.Leftovers(), expected) << where;
    if (bases.insert(BaseBytes()).second) {
      EXPECT_EQ(Read(), uninterrupted) << where;
    }
    return !HasFailure();
  };
  const Stop stopped_again[] = {Stop::kKill, Stop::kFail};
  const Stop stopped_once[] = {Stop::kShortWrite, Stop::kBreak};
  const testing::StoppedNights twice =
      testing::ForEachStoppedNight(night_, stopped_again, /*second_kills=*/true, check);
  const testing::StoppedNights once =
      testing::ForEachStoppedNight(night_, stopped_once, /*second_kills=*/false, check);
  EXPECT_GT(twice.second_stops, twice.first_stops);
  RecordProperty("stops", twice.first_stops + twice.second_stops + once.first_stops);
  RecordProperty("bases_read", static_cast<int>(bases.size()));
  if (!no_peer_.empty()) GTEST_SKIP() << "read back by kvotmsg alone; " << no_peer_;
}

std::vector<Night> Nights() {
  std::vector<Night> nights = testing::EveryNight();
  // Other software removed the area's first 4294967279 messages: the reports are numbered
  // above 2^31.
  nights.push_back({testing::kJamFormat, true, 4294967280u});
  return nights;
}

INSTANTIATE_TEST_SUITE_P(Nights, StoppedNightReadBackTest, ::testing::ValuesIn(Nights()),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot
