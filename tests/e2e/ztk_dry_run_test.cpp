// ztk --dry-run, the real binary: what it tells, and that it leaves every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/calendar.h"
#include "run_log.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

TEST(ZtkDryRunTest, TellsWhatTheRunWouldDoAndLeavesEveryFileAsItWas) {
  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Zed Zimmer", {2}), testing::DoorUser("Eve Departed")};
  tree.questions = {testing::Question("Old"), testing::Question("Modems", 1)};
  const LocalDateTime now = SystemClock().Now();
  tree.questions[0].SetStartDate(DaysSince1600({now.year, now.month, now.day}) - 100);
  tree.AddBbsUser("Zed Zimmer");
  tree.AddBbsUser("Carol King");
  tree.config.SetDaysToRun(30);
  tree.config.SetOldQuestionFormat(3);
  tree.config.Set(ConfigRecord::kFidoPath, tree.root() + "/fido/");
  fs::create_directory(tree.root() + "/fido");
  tree.Write();
  const auto before = testing::SnapshotFiles(tree.root());

  for (const char* flag : {"-n", "--dry-run"}) {
    const testing::ProcessResult result =
        testing::RunProcess({testing::ZtkPath(), flag, tree.ConfigPath()});
    ASSERT_EQ(result.exit_code, 0) << flag << "\n" << result.standard_error;
    const std::vector<std::string> told = testing::SplitLines(result.standard_output);
    for (const char* line : {
             "          would purge door user \"Eve Departed\" (record 2 of KVOT1.DAT)",
             "        ----- 1 users would be deleted.",
             "          would set flags on 1 BBS users: Carol King",
             "        -----Flags would be set for 1 users.",
             "        ----- 1 questions would be moved.",
             "          would drop question \"Old\" (record 1 of KVOT2.DAT)",
             "          votes would move from question position 2 to 1",
         }) {
      EXPECT_NE(std::find(told.begin(), told.end(), line), told.end())
          << flag << ": not told: " << line << "\n"
          << result.standard_output;
    }
    // In its own words: nothing was done, so nothing is said to have been; and in 80 columns.
    for (const std::string& line : told) {
      for (const char* done : {" were deleted", " were moved", "Flags set for", "Setting flags"}) {
        EXPECT_EQ(line.find(done), std::string::npos) << flag << ": " << line;
      }
      EXPECT_LE(testing::Utf8Columns(line), 80u) << flag << ": " << line;
    }
    EXPECT_EQ(testing::SnapshotFiles(tree.root()), before) << flag;  // and no log, no message
  }

  // A missing file ends the dry run as it ends the run, on standard output.
  fs::remove(tree.UserVotePath());
  const testing::ProcessResult missing =
      testing::RunProcess({testing::ZtkPath(), "--dry-run", tree.ConfigPath()});
  EXPECT_EQ(missing.exit_code, 5);
  const std::vector<std::string> lines = testing::SplitLines(missing.standard_output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(testing::IsExitLine(lines[lines.size() - 3], "KVOT1\\.DAT not found\\."));
  EXPECT_TRUE(testing::IsExitLine(lines[lines.size() - 2],
                                  "cannot open .*/KVOT1\\.DAT: No such file or directory"))
      << lines[lines.size() - 2];
  // Standard error, another file here, gets the same lines.
  EXPECT_EQ(missing.standard_error,
            lines[lines.size() - 3] + "\n" + lines[lines.size() - 2] + "\n");
  EXPECT_FALSE(testing::PathExists(tree.LogPath()));
}

// The recovery and the undo, told as a dry run, append nothing to the log either, nor make one,
// also when they end the run: the exit handler's lines go to standard output.
TEST(ZtkDryRunTest, TheRecoveryAndTheUndoEndWithTheirLinesOnStandardOutputAndLeaveTheLog) {
  const struct {
    const char* mode;
    int exit_code;
    const char* message;
  } cases[] = {
      {"--recover", 10, "Journal set aside as KVOTZTK\\.BAD\\."},  // a journal no stop leaves
      {"--undo", 22, "KVOTZTK\\.JNL is left by a stopped run: .*"},
  };
  for (const auto& c : cases) {
    for (const bool log_exists : {false, true}) {
      testing::BbsTree tree;
      tree.door_users = {testing::DoorUser("Zed Zimmer")};
      tree.questions = {testing::Question("Modems")};
      tree.Write();
      testing::WriteBytes(tree.root() + "/kvot/KVOTZTK.JNL", {'n', 'o', 't', ' ', 'o', 'n', 'e'});
      if (log_exists) testing::WriteBytes(tree.LogPath(), {'o', 'l', 'd', '\n'});
      const auto before = testing::SnapshotFiles(tree.root());
      const testing::ProcessResult result =
          testing::RunProcess({testing::ZtkPath(), c.mode, "-n", tree.ConfigPath()});
      const std::string name = std::string(c.mode) + (log_exists ? ", a log" : ", no log");
      EXPECT_EQ(result.exit_code, c.exit_code) << name << "\n" << result.standard_output;
      EXPECT_EQ(testing::SnapshotFiles(tree.root()), before) << name;
      const std::vector<std::string> lines = testing::SplitLines(result.standard_output);
      EXPECT_TRUE(std::any_of(
          lines.begin(), lines.end(),
          [&](const std::string& line) { return testing::IsExitLine(line, c.message); }))
          << name << "\n"
          << result.standard_output;
    }
  }
}

}  // namespace
}  // namespace kvot
