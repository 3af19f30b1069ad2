// ztk --recover, the real binary, as a machine runs it at boot before the BBS starts: it
// finishes or sets aside what a stopped run began, runs no task, and ends with the run's codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/pack_plan.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "run_log.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

// Runs ztk --recover as a child process on a tree that has work for a pack: Eve Departed is a door
// user but no BBS user, and Old began 100 days ago against a limit of 30 days to run. The tests
// plan that pack in process, write its journal beside the data files as a stopped run would leave
// it, and compare the files' bytes after the recovery. The pack must be planned before a test
// changes a data file, since the plan starts from what is on disk.
class ZtkRecoverTest : public ::testing::Test {
 protected:
  ZtkRecoverTest() {
    const LocalDateTime now = Now();
    tree_.door_users = {testing::DoorUser("Zed Zimmer", {1, 2}), testing::DoorUser("Eve Departed"),
                        testing::DoorUser("Alice Walker", {2})};
    tree_.questions = {testing::Question("Old"), testing::Question("Modems")};
    tree_.questions[0].SetStartDate(DaysSince1600({now.year, now.month, now.day}) - 100);
    tree_.AddBbsUser("Zed Zimmer");
    tree_.AddBbsUser("Alice Walker");
    tree_.config.SetDaysToRun(30);
    tree_.Write();
  }

  // The journal a pack step writes before it touches the files, for the tree as it is, with
  // Eve purged and Old moved out.
  PackImage PackOfTheTree() {
    // Read back from disk, not taken from the tree's own vectors, so that the image's state before
    // the pack is byte for byte what the files hold. Records count from 1 in the plan: Eve is door
    // user 2, Old is question 1.
    const std::vector<UserVoteRecord> users = tree_.ReadDoorUsers();
    const std::vector<QuestionRecord> questions = tree_.ReadQuestions();
    const PackPlan plan = PlanPack(users, questions, {{2, "Eve Departed"}}, {{1, questions[0]}});
    return ImageOfPlan(plan, EncodeRecords(users), EncodeRecords(questions));
  }

  // Leaves a journal of exactly one header and one pack entry, with nothing recorded after them.
  void WriteJournal(const PackImage& image) {
    std::vector<std::uint8_t> journal = EncodeJournalHeader();
    const std::vector<std::uint8_t> pack = EncodePackEntry(image);
    journal.insert(journal.end(), pack.begin(), pack.end());
    testing::WriteBytes(JournalPath(), journal);
  }

  testing::ProcessResult Recover() {
    return testing::RunProcess({testing::ZtkPath(), "--recover", tree_.ConfigPath()});
  }

  std::string JournalPath() const { return tree_.root() + "/kvot/KVOTZTK.JNL"; }

  testing::BbsTree tree_;
};

TEST_F(ZtkRecoverTest, FinishesAHalfPackedNightAndRunsNoTask) {
  const PackImage image = PackOfTheTree();
  WriteJournal(image);
  // The question file keeps its old bytes, so the two files are at different stages and the
  // recovery has to accept one as done and still write the other.
  testing::WriteBytes(tree_.UserVotePath(), image.users);  // stopped after KVOT1.DAT
  const std::vector<std::uint8_t> bbs_users = testing::ReadBytes(tree_.UsersPath());

  const testing::ProcessResult result = Recover();
  ASSERT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
  EXPECT_EQ(result.standard_output, "");  // no screen at boot
  EXPECT_EQ(testing::ReadBytes(tree_.UserVotePath()), image.users);
  EXPECT_EQ(testing::ReadBytes(tree_.QuestionPath()), image.questions);
  EXPECT_FALSE(testing::PathExists(JournalPath()));
  EXPECT_EQ(testing::ReadBytes(tree_.UsersPath()), bbs_users);  // no task ran
  const std::vector<std::string> log = tree_.LogLines();
  // Exactly two lines also rules out the daily header and any task's lines; the stop on failure
  // keeps the indexing below in range.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with(" Recovery of an interrupted run : ")) << log[0];
  EXPECT_EQ(log[1],
            "        -----Finishing the packing of the data files that an earlier run began.");
}

TEST_F(ZtkRecoverTest, SetsAsideAJournalThatDoesNotFitAndLeavesTheFilesAlone) {
  PackImage image = PackOfTheTree();
  UserVoteRecord stranger = testing::DoorUser("Somebody Else");
  // Zed's record comes first both before and after the pack. Replacing it in both images means the
  // user file on disk matches neither state, so the journal can be neither started nor finished.
  std::copy(stranger.bytes().begin(), stranger.bytes().end(), image.users_before.begin());
  std::copy(stranger.bytes().begin(), stranger.bytes().end(), image.users.begin());
  WriteJournal(image);
  // Taken with the journal already in place; only the two data files are compared later, as the
  // journal itself is to change its name.
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root() + "/kvot");

  const testing::ProcessResult result = Recover();
  ASSERT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
  EXPECT_FALSE(testing::PathExists(JournalPath()));
  EXPECT_TRUE(testing::PathExists(tree_.root() + "/kvot/KVOTZTK.BAD"));
  for (const std::string& file : {tree_.UserVotePath(), tree_.QuestionPath()}) {
    EXPECT_EQ(testing::ReadBytes(file), before.at(file).first) << file;
  }
  EXPECT_EQ(
      testing::CountLines(tree_.LogPath(),
                          "        -----KVOTZTK.JNL does not fit the data files: set aside as "
                          "KVOTZTK.BAD."),
      1u);
}

TEST_F(ZtkRecoverTest, WithNothingToRecoverWritesNothing) {
  // Covers the whole tree, so a log created merely to say that there was nothing to do would fail
  // the comparison.
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root());
  const testing::ProcessResult result = Recover();
  EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
  EXPECT_EQ(testing::SnapshotFiles(tree_.root()), before);
  // A configuration that cannot be found ends it as it ends a run.
  EXPECT_EQ(
      testing::RunProcess({testing::ZtkPath(), "--recover", tree_.root() + "/NONE.CFG"}).exit_code,
      1);
  const testing::ProcessResult help = testing::RunProcess({testing::ZtkPath(), "--help"});
  EXPECT_NE(help.standard_output.find("--recover"), std::string::npos);
}

}  // namespace
}  // namespace kvot
