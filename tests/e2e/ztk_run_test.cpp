// The real ztk binary on configurations in temporary directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::NamesOf;
using testing::ReadText;
using testing::RunProcess;
using testing::SplitLines;

// " ! " + date + two blanks + time + three blanks + message
const std::string kStampPattern = R"( ! [ 1]\d/[ 1-3]\d/\d{4}  [ 1]\d:\d\d:\d\d [ap]m   )";

// Fixture for runs of the real binary. GoogleTest builds a new one for each test, so each starts
// with its own tree and nothing on disk from WriteConfig until the test calls it. Changes to tree_
// must come before that call, because it saves the tree as it stands then.
class ZtkRunTest : public ::testing::Test {
 protected:
  // A BBS tree with one door user who is a BBS user, then the configuration at `size` bytes.
  void WriteConfig(std::size_t size = ConfigRecord::kSize) {
    tree_.door_users = {testing::DoorUser("Alice Walker")};
    tree_.AddBbsUser("Alice Walker");
    // Write comes first because the sized copy below replaces the configuration at the same path;
    // in the other order the short file would be overwritten.
    tree_.Write();
    std::vector<std::uint8_t> bytes(tree_.config.bytes().begin(), tree_.config.bytes().end());
    // Cuts the record or pads it with zeros: 500 keeps just the first 500 bytes.
    bytes.resize(size, 0);
    testing::WriteBytes(config_, bytes);
  }

  // Must stay declared before config_ and log_, whose initializers call it; members are
  // initialized in order of declaration.
  testing::BbsTree tree_;
  std::string config_ = tree_.ConfigPath();
  std::string log_ = tree_.LogPath();
};

// Month, day and hour are padded with a blank to two places, so both " 5" and "12" match. Unlike
// kStampPattern there is no " ! " in front, which keeps stamped messages out of the header count.
const std::regex kLogHeader(
    R"( Daily Maintenance for : [ 1]\d/[ 1-3]\d/\d{4} [ 1]\d:\d\d:\d\d [ap]m\.)");

TEST_F(ZtkRunTest, MissingConfigurationExitsOneWithTheLineOnStandardOutput) {
  const auto result = RunProcess({testing::ZtkPath(), tree_.root() + "/missing.cfg"});
  EXPECT_EQ(result.exit_code, 1);
  // regex_match must cover the whole output, so a further line would fail the test. The directory
  // is left open as ".*" because it differs from run to run.
  EXPECT_TRUE(std::regex_match(
      result.standard_output,
      std::regex(kStampPattern + "No Configuration File Found\\.\n" + kStampPattern +
                 "cannot open .*/missing\\.cfg: No such file or directory\n\n")))
      << result.standard_output;
}

TEST_F(ZtkRunTest, WithoutArgumentsKvotCfgInTheCurrentDirectoryIsRead) {
  WriteConfig();
  // The third argument is the directory the child runs in; no path is passed, so the file can be
  // found only there.
  const auto result = RunProcess({testing::ZtkPath()}, {}, tree_.root());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_TRUE(testing::PathExists(log_));
}

TEST_F(ZtkRunTest, ShortConfigurationIsRunTimeErrorHundred) {
  WriteConfig(500);
  const auto result = RunProcess({testing::ZtkPath(), config_});
  EXPECT_EQ(result.exit_code, 100);
  const auto lines = SplitLines(result.standard_output);
  // Stops the test here on a wrong count, as the lines are indexed below.
  ASSERT_EQ(lines.size(), 4u) << result.standard_output;
  // The address is checked by its form alone, two groups of four hexadecimal digits.
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(kStampPattern + R"(Error : 100 \([0-9A-F]{4}:[0-9A-F]{4}\))")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(
      lines[1],
      std::regex(kStampPattern + "I/O ERROR : Disk read error, read past eof on Typed File")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex(kStampPattern + "cannot read .*/KVOT\\.CFG: read past end of file")))
      << lines[2];
  EXPECT_EQ(lines[3], "");
}

TEST_F(ZtkRunTest, ValidConfigurationCreatesThenAppendsTheLog) {
  WriteConfig();
  for (int run = 1; run <= 2; ++run) {
    const auto result = RunProcess({testing::ZtkPath(), config_});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_output, "");  // not a terminal: nothing is drawn
    const auto lines = SplitLines(ReadText(log_));
    const auto headers = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return std::regex_match(line, kLogHeader);
    });
    // One header after the first run and two after the second; a run that truncated the log would
    // leave one again.
    EXPECT_EQ(headers, run);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.front(), kLogHeader)) << lines.front();
  }
}

TEST_F(ZtkRunTest, DosDrivePathsAreMappedThroughKvotDrives) {
  // Has to precede WriteConfig, or the file on disk would still hold the paths from before the
  // change.
  tree_.UseDosDrivePaths();  // C:\RA\, C:\KVOT\, C:\LOGS\ on lower-case directories
  WriteConfig();
  const auto result = RunProcess({testing::ZtkPath(), config_}, {"KVOT_DRIVES=C=" + tree_.root()});
  EXPECT_EQ(result.exit_code, 0) << result.standard_output;
  ASSERT_FALSE(tree_.LogLines().empty());
  EXPECT_TRUE(std::regex_match(tree_.LogLines().front(), kLogHeader));
  EXPECT_EQ(NamesOf(tree_.ReadDoorUsers()), std::vector<std::string>{"Alice Walker"});
}

TEST_F(ZtkRunTest, AConfigurationLockHeldByAnotherProcessTimesOutWithCodeThree) {
  WriteConfig();
  File holder{
      kvot::testing::Disk()};  // this test process holds the region that the door and kvotcfg lock
  // The file must already exist, hence WriteConfig first. The lock is taken before ztk starts and
  // holder lives to the end of the test, so none of the attempts can succeed.
  ASSERT_EQ(holder.OpenExisting(config_, 2), dos::kOk);
  ASSERT_EQ(holder.LockRegion(196651, 196651), dos::kOk);
  // Taken before the child starts, so a slow start can only lengthen the measured time. Only a
  // lower bound is checked, and a loaded machine does not fail the test.
  const auto start = std::chrono::steady_clock::now();
  const auto result = RunProcess({testing::ZtkPath(), config_});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_TRUE(std::regex_match(
      result.standard_output,
      std::regex(kStampPattern + "File Lock Timeout\\.\n" + kStampPattern +
                 "cannot lock .*/KVOT\\.CFG: another program kept it locked through 6 "
                 "attempts in 9 seconds\n\n")))
      << result.standard_output;
  // Six attempts with 1.5 seconds of waiting after each.
  EXPECT_GE(waited, std::chrono::milliseconds(9000));
}

TEST_F(ZtkRunTest, TheBreakKeyEndsALockWaitAtOnce) {
  WriteConfig();
  File holder{kvot::testing::Disk()};
  ASSERT_EQ(holder.OpenExisting(config_, 2), dos::kOk);
  ASSERT_EQ(holder.LockRegion(196651, 196651), dos::kOk);  // held for the whole test
  testing::ChildProcess ztk({testing::ZtkPath(), config_});
  // The signal may go out only once ztk is in its timed wait; sent earlier, it could arrive before
  // the lock is tried and test something else.
  ASSERT_TRUE(ztk.AwaitTimedWait());
  ztk.Signal(SIGINT);  // arrives while ztk waits for the configuration lock
  const auto result = ztk.Wait();
  // ztk's own exit code for the break key. A child killed by a signal is reported as 128 plus its
  // number, as the stress test counts its kills, which would be 130 for SIGINT.
  EXPECT_EQ(result.exit_code, 255);
  // The break message must be the whole output, so a wait that ran on to "File Lock Timeout."
  // would fail here.
  EXPECT_TRUE(std::regex_match(result.standard_output,
                               std::regex(kStampPattern + "Sysop Hit Ctrl-Break!\n\n")))
      << result.standard_output;
  EXPECT_FALSE(testing::PathExists(log_));  // ended before the header
}

}  // namespace
}  // namespace kvot
