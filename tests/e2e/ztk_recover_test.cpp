// ztk --recover, the real binary, as a machine runs it at boot before the BBS starts: it
// finishes or sets aside what a stopped run began, runs no task, and ends with the run's codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

// Each test gets a fresh tree on disk with one pack's worth of work waiting in it. A test puts a
// journal beside the data files, sometimes changes the files to match a chosen moment of the stop,
// runs the real binary and compares bytes, log lines and exit codes.
class ZtkRecoverTest : public ::testing::Test {
 protected:
  // Eve is a door user with no BBS user, and Old started 100 days ago against 30 days to run, so a
  // night's run has one user to purge and one question to move out. Modems, Zed and Alice stay.
  // The tree is written here, so later changes to its members would not reach the disk without
  // another Write().
  ZtkRecoverTest() {
    const LocalDateTime now = SystemClock().Now();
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
    // The records are read back from the disk, not taken from the tree's members, so that the
    // journal's "before" bytes are those recovery will find in the files.
    const std::vector<UserVoteRecord> users = tree_.ReadDoorUsers();
    const std::vector<QuestionRecord> questions = tree_.ReadQuestions();
    // Record numbers count from 1: Eve is the second door user, so 2, and Old is questions[0], so
    // 1. A changed order of users or questions in the constructor has to be followed here.
    const PackPlan plan = PlanPack(users, questions, {{2, "Eve Departed"}}, {{1, questions[0]}});
    return ImageOfPlan(plan, EncodeRecords(users), EncodeRecords(questions));
  }

  // Writes the header and one pack entry with no DONE entry after it, which is how the journal
  // stands while the data files are still being replaced. The data files themselves are not
  // touched.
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

// KVOT1.DAT already holds its packed bytes while KVOT2.DAT still holds the old ones. Recovery has
// to accept the first as done and write only what is left, ending with both files equal to the
// journal's image.
TEST_F(ZtkRecoverTest, FinishesAHalfPackedNightAndRunsNoTask) {
  const PackImage image = PackOfTheTree();
  WriteJournal(image);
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
  // Exactly two lines: a task that ran, or a second recovery message, would add to the log and
  // fail here.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with(" Recovery of an interrupted run : ")) << log[0];
  EXPECT_EQ(log[1],
            "        -----Finishing the packing of the data files that an earlier run began.");
}

// The journal is well formed but speaks of other data: its first user is Somebody Else, where
// KVOT1.DAT has Zed Zimmer.
TEST_F(ZtkRecoverTest, SetsAsideAJournalThatDoesNotFitAndLeavesTheFilesAlone) {
  PackImage image = PackOfTheTree();
  UserVoteRecord stranger = testing::DoorUser("Somebody Else");
  // Both images are changed, since a file matching either one would pass for a pack not begun or
  // already finished. The change comes before WriteJournal encodes the entry, so the entry itself
  // is whole and only its contents disagree with the disk.
  std::copy(stranger.bytes().begin(), stranger.bytes().end(), image.users_before.begin());
  std::copy(stranger.bytes().begin(), stranger.bytes().end(), image.users.begin());
  WriteJournal(image);
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root() + "/kvot");

  const testing::ProcessResult result = Recover();
  ASSERT_EQ(result.exit_code, 10) << result.standard_output << result.standard_error;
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

// These journals differ from a torn one in that the bad part is not simply an unfinished last
// entry, so they are set aside with exit code 10 and not quietly dropped. The same must hold for a
// dry run, for --recover and for a plain run.
TEST_F(ZtkRecoverTest, AJournalNoStopLeavesEndsTheRunBeforeItWritesAndKeepsTheBackups) {
  const PackImage image = PackOfTheTree();
  std::vector<std::uint8_t> whole = EncodeJournalHeader();
  const std::vector<std::uint8_t> pack = EncodePackEntry(image);
  whole.insert(whole.end(), pack.begin(), pack.end());
  const std::vector<std::uint8_t> done = EncodeDoneEntry();
  // A damaged entry with a whole one after it.
  std::vector<std::uint8_t> damaged = whole;
  // The whole size less the pack entry's size is the header's length, so this flips one bit 40
  // bytes into the pack entry. The DONE entry appended next is what makes it more than a torn
  // tail: an entry was written after the damaged one.
  damaged[whole.size() - pack.size() + 40] ^= 0x01;
  damaged.insert(damaged.end(), done.begin(), done.end());
  // DONE over KVOT1.DAT packed and KVOT2.DAT not.
  std::vector<std::uint8_t> forged_done = whole;
  forged_done.insert(forged_done.end(), done.begin(), done.end());
  std::vector<std::uint8_t> garbage(5000);
  // The fixed seed gives the same 5000 bytes on each run, so a failure can be repeated.
  std::mt19937 random(5000);
  for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(random());
  const std::vector<std::uint8_t> users = testing::ReadBytes(tree_.UserVotePath());
  const std::vector<std::uint8_t> questions = testing::ReadBytes(tree_.QuestionPath());
  const std::string data = tree_.root() + "/kvot/";
  // Four bytes that no pack would produce, so a backup that was rewritten shows at once.
  const std::vector<std::uint8_t> users_backup = {'o', 'l', 'd', '1'};
  const std::vector<std::uint8_t> questions_backup = {'o', 'l', 'd', '2'};

  const struct {
    const char* name;
    std::vector<std::uint8_t> journal;
    bool half_packed;
  } cases[] = {
      {"garbage", garbage, false},
      {"a damaged entry before a whole one", damaged, false},
      {"DONE over a half-written KVOT1.DAT", forged_done, true},
  };
  // The cases share one tree, and the plain run at the end of each may change it, so data files,
  // backups and journal are all put back first. The old KVOTZTK.BAD goes too, or the snapshot
  // would include it.
  for (const auto& c : cases) {
    testing::WriteBytes(tree_.UserVotePath(), c.half_packed ? image.users : users);
    testing::WriteBytes(tree_.QuestionPath(), questions);
    testing::WriteBytes(data + "KVOT1.BAK", users_backup);
    testing::WriteBytes(data + "KVOT2.BAK", questions_backup);
    fs::remove(data + "KVOTZTK.BAD");
    testing::WriteBytes(JournalPath(), c.journal);
    const testing::FileSnapshot before = testing::SnapshotFiles(data);

    // A dry run tells it, and ends as the run would, with nothing set aside.
    const testing::ProcessResult dry =
        testing::RunProcess({testing::ZtkPath(), "-n", tree_.ConfigPath()});
    EXPECT_EQ(dry.exit_code, 10) << c.name << dry.standard_output;
    EXPECT_NE(dry.standard_output.find("would set KVOTZTK.JNL aside as KVOTZTK.BAD: it "),
              std::string::npos)
        << c.name << dry.standard_output;
    EXPECT_NE(dry.standard_output.find("a run would set KVOTZTK.JNL aside"), std::string::npos)
        << c.name << dry.standard_output;
    EXPECT_EQ(testing::SnapshotFiles(data), before) << c.name;

    // --recover goes first and moves the journal away, so it is written again for the plain run.
    // That second run finds a KVOTZTK.BAD already there and must still end the same way.
    for (const bool recover : {true, false}) {
      if (!recover) testing::WriteBytes(JournalPath(), c.journal);
      std::vector<std::string> command = {testing::ZtkPath(), tree_.ConfigPath()};
      if (recover) command.insert(command.begin() + 1, "--recover");
      const testing::ProcessResult result = testing::RunProcess(command);
      EXPECT_EQ(result.exit_code, 10) << c.name << result.standard_error;
      EXPECT_NE(result.standard_error.find("Journal set aside as KVOTZTK.BAD."), std::string::npos)
          << c.name << result.standard_error;
      EXPECT_NE(result.standard_error.find("`ztk --undo`"), std::string::npos)
          << c.name << result.standard_error;
      EXPECT_EQ(testing::ReadBytes(data + "KVOTZTK.BAD"), c.journal) << c.name;
      EXPECT_FALSE(testing::PathExists(JournalPath())) << c.name;
      // Nothing else is written: the data files, the backups and the BBS's files stay.
      for (const auto& [path, file] : before) {
        if (path.ends_with("KVOTZTK.JNL")) continue;
        EXPECT_EQ(testing::ReadBytes(path), file.first) << c.name << " " << path;
      }
    }
    // The next night runs, and keeps the backups while KVOTZTK.BAD is newer than they are.
    const testing::ProcessResult next =
        testing::RunProcess({testing::ZtkPath(), tree_.ConfigPath()});
    EXPECT_EQ(next.exit_code, 0) << c.name << next.standard_error;
    EXPECT_EQ(testing::ReadBytes(data + "KVOT1.BAK"), users_backup) << c.name;
    EXPECT_EQ(testing::ReadBytes(data + "KVOT2.BAK"), questions_backup) << c.name;
    EXPECT_EQ(
        testing::CountLines(tree_.LogPath(),
                            "        -----KVOT1.BAK and KVOT2.BAK kept: KVOTZTK.BAD is newer; "
                            "remove it once the data files are compared with them."),
        1u)
        << c.name;
    // The log grows from run to run. Without this the next case would count this case's "kept"
    // line as well, and find 2 where 1 is expected.
    fs::remove(tree_.LogPath());
  }
}

// Three ways a stop can spoil the entry being written: its last 900 bytes missing, zeros from byte
// 512 on, and one bit wrong 1000 bytes into it. Nothing follows the entry, and the data files
// still hold their old bytes, so the journal can be dropped without loss: exit code 0, no
// KVOTZTK.BAD, no file changed.
TEST_F(ZtkRecoverTest, ATornLastEntryIsRecoveredWithExitZero) {
  const PackImage image = PackOfTheTree();
  std::vector<std::uint8_t> journal = EncodeJournalHeader();
  const std::size_t pack_at = journal.size();
  const std::vector<std::uint8_t> pack = EncodePackEntry(image);
  journal.insert(journal.end(), pack.begin(), pack.end());
  std::vector<std::uint8_t> short_entry(journal.begin(), journal.end() - 900);
  std::vector<std::uint8_t> zeros = journal;
  std::fill(zeros.begin() + 512, zeros.end(), 0);
  std::vector<std::uint8_t> bad_check = journal;
  bad_check[pack_at + 1000] ^= 0x20;
  const std::vector<std::uint8_t> users = testing::ReadBytes(tree_.UserVotePath());
  const std::vector<std::uint8_t> questions = testing::ReadBytes(tree_.QuestionPath());
  for (const auto& torn : {short_entry, zeros, bad_check}) {
    testing::WriteBytes(JournalPath(), torn);
    const testing::ProcessResult result = Recover();
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_FALSE(testing::PathExists(JournalPath()));
    EXPECT_FALSE(testing::PathExists(tree_.root() + "/kvot/KVOTZTK.BAD"));
    EXPECT_EQ(testing::ReadBytes(tree_.UserVotePath()), users);
    EXPECT_EQ(testing::ReadBytes(tree_.QuestionPath()), questions);
  }
}

// The snapshot covers the whole tree and not just the data directory, so even a log line or a new
// empty file would fail the comparison. A boot with nothing to finish leaves no trace.
TEST_F(ZtkRecoverTest, WithNothingToRecoverWritesNothing) {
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
