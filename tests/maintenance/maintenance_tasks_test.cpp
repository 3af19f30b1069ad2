// Tasks 1, 2 and 4 inside one maintenance run, with a fixed clock and no real waiting: the exact
// lines they write, and that every early end lets go of the files the tasks hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "bbs_tree.h"
#include "lock_wait_sleeper.h"
#include "maintenance/maintenance_run.h"
#include "platform/dos_error.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using testing::LockWaitSleeper;

// A test may start several runs on the one run_ and screen_, so the loops below write the tree
// anew for each case and take back what a case has set, such as a break request or a write fault,
// before the next one.
class MaintenanceTasksTest : public ::testing::Test {
 protected:
  MaintenanceTasksTest()
      : memory_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        env_{memory_.files, memory_.clock, sleeper_},
        tree_(memory_.files, "/bbs"),
        run_(env_, screen_, Quiet()) {
    // The two user lists overlap in Alice and Bob. Eve has no BBS record, so she is the one user
    // to delete; Carol has no door record, so she adds to the BBS count alone. This gives 3 users
    // found on each side, 1 deleted and flags for the 2 who stay.
    tree_.door_users = {testing::DoorUser("Alice Walker", {1}), testing::DoorUser("Eve Departed"),
                        testing::DoorUser("Bob Marley")};
    // Modems is the mandatory one of the two questions, hence the "1 mandatory questions" in the
    // expected lines.
    tree_.questions = {testing::Question("Modems", memory_.clock, 1),
                       testing::Question("Pizza", memory_.clock)};
    tree_.AddBbsUser("Alice Walker");
    tree_.AddBbsUser("Bob Marley");
    tree_.AddBbsUser("Carol King");
  }

  // What the run writes to standard output, and the failures it prints besides the log, go
  // nowhere.
  static RunOptions Quiet() {
    RunOptions options;
    options.standard_output = [](std::string_view) {};
    options.standard_error = [](std::string_view) {};
    return options;
  }

  int Run() { return RunMaintenance(run_, {tree_.ConfigPath()}); }

  // Interior rows from 9 on, without trailing blanks.
  std::vector<std::string> TaskRows(int count) {
    std::vector<std::string> rows;
    for (int row = 9; row < 9 + count; ++row) {
      std::string text = screen_.Text(RunContext::ScreenRowOf(row), 2, 78);
      // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
      // is erased and the row compares equal to "".
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }

  // True when a fresh handle of this process can lock the region the door locks over `count`
  // records: no handle of the run still holds it.
  bool Lockable(const std::string& path, std::uint16_t record_size, std::uint32_t count) {
    RecordFile probe(memory_.files);
    // A file that cannot be opened counts as not lockable, so a caller has to leave out a file
    // that its case deleted.
    if (probe.Open(path, record_size, kOpenReadWrite) != dos::kOk) return false;
    // The region is given back at once, so the probe does not itself stand in the way of the next
    // run.
    return LockRecordsOnce(probe, 1, count) && UnlockRecords(probe, 1, count);
  }

  testing::MemoryEnv memory_;
  LockWaitSleeper sleeper_;
  Env env_;  // the files and the clock in memory, with the lock waits counted
  testing::BbsTree tree_;
  Screen screen_;
  RunContext run_;
};

TEST_F(MaintenanceTasksTest, EveryLineOfACompleteRun) {
  tree_.Write();
  ASSERT_EQ(Run(), 0);
  // The two counts of users found and the elapsed time are shown on the screen but not logged:
  // after its header the log has seven lines, where the screen has nine and the time.
  EXPECT_EQ(tree_.LogLines(), (std::vector<std::string>{
                                  " Daily Maintenance for :  6/15/1995  9:05:03 pm.",
                                  "        Maintenance Task 1.     Deleting Users Not Found In "
                                  "Users.BBS.",
                                  "        ----- 1 Users were deleted.",
                                  "        Maintenance Task 2.     Setting Flags For Mandatory "
                                  "Voting.",
                                  "        -----Setting flags for 1 mandatory questions.",
                                  "        -----Flags set for 2 users.",
                                  "        Maintenance Task 3.     Moving Expired Questions.",
                                  "        Maintenance Task 4.     Packing Data Files.",
                              }));
  // Eleven rows are read for ten lines; the last must be blank, which shows that nothing follows
  // the elapsed time.
  EXPECT_EQ(TaskRows(11), (std::vector<std::string>{
                              "        Maintenance Task 1.     Deleting Users Not Found In "
                              "Users.BBS.",
                              "        ----- 3 users Found in Votaris User Data File.",
                              "        ----- 3 users Found in Remote Access User File",
                              "        ----- 1 Users were deleted.",
                              "        Maintenance Task 2.     Setting Flags For Mandatory "
                              "Voting.",
                              "        -----Setting flags for 1 mandatory questions.",
                              "        -----Flags set for 2 users.",
                              "        Maintenance Task 3.     Moving Expired Questions.",
                              "        Maintenance Task 4.     Packing Data Files.",
                              "        Active : 0:0",
                              "",
                          }));
  for (int row = 9; row <= 18; ++row) {
    // The text begins in column 10 after eight blanks, so column 12 falls inside it on all ten
    // rows.
    EXPECT_EQ(screen_.At(RunContext::ScreenRowOf(row), 12).attribute, 0x0F) << row;
  }
}

TEST_F(MaintenanceTasksTest, AnotherBbsSoftwareReadsNoUserFiles) {
  tree_.config.SetBbsSoftware(3);
  tree_.Write();
  // Write creates both files whatever the software setting, so they are deleted after it. A run
  // that still opened them could not return 0.
  ASSERT_EQ(DeleteFile(memory_.files, tree_.UsersPath()), dos::kOk);
  ASSERT_EQ(DeleteFile(memory_.files, tree_.UserIndexPath()), dos::kOk);
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> rows = TaskRows(7);
  EXPECT_EQ(rows[2], "        ----- 0 users Found in Remote Access User File");
  EXPECT_EQ(rows[3], "        ----- 0 Users were deleted.");
  EXPECT_EQ(rows[6], "        -----Flags set for 0 users.");
  // With no BBS users read, all three door users look absent from the BBS. That must not count as
  // a reason to delete them, or the door would lose its whole user file.
  EXPECT_EQ(tree_.ReadDoorUsers().size(), 3u);
}

TEST_F(MaintenanceTasksTest, EveryEarlyEndLetsGoOfTheDataFiles) {
  // Declared outside the cases because the lock has to last from `arrange` through the run; the
  // loop closes it afterwards.
  RecordFile held_users(memory_.files);  // the BBS on another node, holding USERS.BBS
  auto hold_users = [&] {
    // A failed ASSERT leaves the lambda and not the test: the failure is recorded and the case
    // still runs.
    ASSERT_EQ(held_users.Open(tree_.UsersPath(), Ra200UserRecord::kSize, kOpenReadWrite), dos::kOk);
    ASSERT_TRUE(LockRecordsOnce(held_users, 1, 3));
  };
  const struct {
    const char* name;
    std::function<void()> arrange;  // after the tree is written
    int code;
    std::uint32_t question_records;  // in KVOT2.DAT when the run ends (0: no file)
  } cases[] = {
      {"USERS.BBS missing in Task 2",
       [&] { ASSERT_EQ(DeleteFile(memory_.files, tree_.UsersPath()), dos::kOk); }, 4, 2},
      {"31 questions",
       [&] {
         // Only the file is replaced; tree_.questions keeps its two entries, so the next Write
         // brings the usual file back.
         testing::WriteBytes(memory_.files, tree_.QuestionPath(),
                             EncodeRecords(std::vector<QuestionRecord>(
                                 31, testing::Question("More", memory_.clock, 1))));
       },
       201, 31},
      {"KVOT2.DAT missing",
       [&] { ASSERT_EQ(DeleteFile(memory_.files, tree_.QuestionPath()), dos::kOk); }, 2, 0},
      {"USERS.BBS locked by another program", hold_users, 3, 2},
      {"break key while Task 2 waits",
       [&] {
         hold_users();
         // The key comes in the same wait in which the lock becomes free. The run must end with
         // 255 and not go on because the next attempt would succeed.
         sleeper_.action_ = [&] {
           SetBreakRequested(true);
           held_users.Close();
         };
       },
       255, 2},
      {"a write of Task 4 fails",
       [&] {
         // The callback returns the error a write is to fail with, or 0 to let it through, and
         // sets in `before` how many bytes still reach the file. Here KVOT2.DAT takes none, so it
         // keeps its two records.
         memory_.files.SetWriteFault(
             [](const std::string& path, std::uint64_t, std::size_t, std::size_t* before) {
               *before = 0;
               return path.ends_with("KVOT2.DAT") ? ENOSPC : 0;
             });
       },
       101, 2},
  };
  for (const auto& c : cases) {
    // Puts back what the previous case deleted or replaced, so it has to come before `arrange`
    // spoils the files again.
    tree_.Write();
    c.arrange();
    EXPECT_EQ(Run(), c.code) << c.name;
    // Whatever the case has set is taken back here, so that neither the probes below nor the next
    // case meet it.
    SetBreakRequested(false);
    memory_.files.SetWriteFault(nullptr);
    held_users.Close();
    // Both data files were held when the run ended; now any handle may lock them again.
    EXPECT_TRUE(Lockable(tree_.UserVotePath(), UserVoteRecord::kSize, 3)) << c.name;
    // 0 marks the case that deleted KVOT2.DAT, where Lockable would return false merely because
    // the open fails.
    if (c.question_records != 0) {
      EXPECT_TRUE(Lockable(tree_.QuestionPath(), QuestionRecord::kSize, c.question_records))
          << c.name;
    }
    screen_.Clear(0);
  }
}

TEST_F(MaintenanceTasksTest, AFileHeldForTheWholeRunTimesOutWithCodeThreeAndNothingWritten) {
  // The expected last line shows how far the run gets. A lock on USERS.BBS does not stop Task 1:
  // the run ends only in Task 2, after it has counted the mandatory questions.
  const struct {
    const char* name;
    std::string path;
    std::uint16_t record_size;
    std::uint32_t records;
    std::string last_task_line;  // the log's line before the exit lines
  } cases[] = {
      {"KVOT1.DAT", tree_.UserVotePath(), UserVoteRecord::kSize, 3,
       "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS."},
      {"KVOT2.DAT", tree_.QuestionPath(), QuestionRecord::kSize, 2,
       "        Maintenance Task 2.     Setting Flags For Mandatory Voting."},
      {"USERS.BBS", tree_.UsersPath(), Ra200UserRecord::kSize, 3,
       "        -----Setting flags for 1 mandatory questions."},
  };
  for (const auto& c : cases) {
    tree_.Write();
    // With the old log gone, the size check further down covers the lines of this run alone.
    memory_.files.Remove(tree_.LogPath());
    const testing::FileSnapshot before =
        testing::SnapshotFiles(memory_.files, tree_.root() + "/kvot");
    const std::vector<std::uint8_t> bbs_users =
        testing::ReadBytes(memory_.files, tree_.UsersPath());
    // Opened inside the loop body, so the lock lasts through the run and all checks, and the
    // handle is gone before the next Write.
    RecordFile held(memory_.files);  // another node, for the whole run
    ASSERT_EQ(held.Open(c.path, c.record_size, kOpenReadWrite), dos::kOk) << c.name;
    ASSERT_TRUE(LockRecordsOnce(held, 1, c.records)) << c.name;
    sleeper_.lock_waits_ = 0;

    EXPECT_EQ(Run(), 3) << c.name;
    // Six attempts, each followed by 3 x 500 ms.
    EXPECT_EQ(sleeper_.lock_waits_, 18) << c.name;
    const std::vector<std::string> log = tree_.LogLines();
    ASSERT_GE(log.size(), 4u) << c.name;
    // The exit adds three lines, the last of them blank, so the fourth from the end is the run's
    // own last line. For KVOT1.DAT the log is the header, the Task 1 line and those three, and
    // index 5 - 4 = 1 is the Task 1 line.
    EXPECT_EQ(log[log.size() - 4], c.last_task_line) << c.name;
    EXPECT_EQ(log[log.size() - 3], " !  6/15/1995   9:05:03 pm   File Lock Timeout.") << c.name;
    EXPECT_EQ(log[log.size() - 2], " !  6/15/1995   9:05:03 pm   cannot lock " + c.path +
                                       ": another program kept it locked through 6 attempts in "
                                       "9 seconds")
        << c.name;
    EXPECT_EQ(log.back(), "") << c.name;
    // In the USERS.BBS case Task 1 has already chosen Eve for deletion, yet the door's files must
    // be unchanged: the deletion may not reach the disk before the run has got past this lock.
    EXPECT_EQ(testing::SnapshotFiles(memory_.files, tree_.root() + "/kvot"), before) << c.name;
    EXPECT_EQ(testing::ReadBytes(memory_.files, tree_.UsersPath()), bbs_users) << c.name;
    screen_.Clear(0);
  }
}

TEST_F(MaintenanceTasksTest, TheBreakKeyEndsALockWaitAtOnce) {
  const struct {
    const char* name;
    std::string path;
    std::uint16_t record_size;
    std::uint32_t records;
  } cases[] = {
      {"KVOT.CFG", tree_.ConfigPath(), ConfigRecord::kSize, 1},
      {"KVOT1.DAT", tree_.UserVotePath(), UserVoteRecord::kSize, 3},
  };
  for (const auto& c : cases) {
    tree_.Write();
    RecordFile held(memory_.files);
    ASSERT_EQ(held.Open(c.path, c.record_size, kOpenReadWrite), dos::kOk) << c.name;
    ASSERT_TRUE(LockRecordsOnce(held, 1, c.records)) << c.name;
    sleeper_.lock_waits_ = 0;
    // The lock stays held when the key comes, so nothing but the request can end the wait early.
    // One wait where a timeout takes 18 shows that even the three pauses after a single attempt
    // are cut short.
    sleeper_.action_ = [] { SetBreakRequested(true); };
    EXPECT_EQ(Run(), 255) << c.name;
    SetBreakRequested(false);
    // Not one more wait after the one the key came in.
    EXPECT_EQ(sleeper_.lock_waits_, 1) << c.name;
    screen_.Clear(0);
  }
}

TEST_F(MaintenanceTasksTest, AFailedWriteOfThePackIsUndoneBeforeTheLocksGo) {
  // With Carol added and Eve deleted, three users remain after packing, so a write cut off after
  // two records and 10 bytes breaks inside the third.
  tree_.door_users.push_back(testing::DoorUser("Carol King"));
  tree_.Write();
  // Compared later with files from another Write, which works because Write makes the same bytes
  // from the same tree.
  const std::vector<std::uint8_t> users_before =
      testing::ReadBytes(memory_.files, tree_.UserVotePath());
  const std::vector<std::uint8_t> questions_before =
      testing::ReadBytes(memory_.files, tree_.QuestionPath());
  // What one uninterrupted run leaves.
  ASSERT_EQ(Run(), 0);
  const std::vector<std::uint8_t> packed_users =
      testing::ReadBytes(memory_.files, tree_.UserVotePath());
  const std::vector<std::uint8_t> packed_questions =
      testing::ReadBytes(memory_.files, tree_.QuestionPath());
  const std::string journal = tree_.root() + "/kvot/KVOTZTK.JNL";
  const std::string finishing =
      "        -----Finishing the packing of the data files that an earlier run began.";

  const struct {
    const char* name;
    // Which writes of the data files fail (short, after two records and a few bytes), counted
    // from 1 for each file.
    std::function<bool(bool users, int write)> fails;
    bool undone;
    std::string failed;  // the file of the write that failed first
  } cases[] = {
      {"the first write of KVOT1.DAT", [](bool users, int write) { return users && write == 1; },
       true, tree_.UserVotePath()},
      {"KVOT2.DAT, and KVOT1.DAT's undo", [](bool users, int write) { return !users || write > 1; },
       false, tree_.QuestionPath()},
  };
  for (const auto& c : cases) {
    tree_.Write();
    // Index 0 counts KVOT1.DAT and index 1 KVOT2.DAT. Declared in the loop, the counts start again
    // for each case.
    int writes[2] = {0, 0};
    memory_.files.SetWriteFault(
        [&](const std::string& path, std::uint64_t, std::size_t, std::size_t* before) {
          const bool users = path.ends_with("KVOT1.DAT");
          // Other files, the log and the journal among them, are written normally and are not
          // counted.
          if (!users && !path.ends_with("KVOT2.DAT")) return 0;
          *before = 2 * UserVoteRecord::kSize + 10;
          return c.fails(users, ++writes[users ? 0 : 1]) ? ENOSPC : 0;
        });
    EXPECT_EQ(Run(), 101) << c.name;
    // Must come before the second run, which has to be able to write; the callback also refers to
    // locals of this loop body.
    memory_.files.SetWriteFault(nullptr);
    std::vector<std::string> log = tree_.LogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4].rfind(" !  6/15/1995   9:05:03 pm   Error : 101 (", 0), 0u)
        << c.name;
    EXPECT_EQ(log[log.size() - 3], " !  6/15/1995   9:05:03 pm   I/O ERROR : Disk write error")
        << c.name;
    // Names the write that failed first, even where the undo fails after it on the other file.
    EXPECT_EQ(log[log.size() - 2],
              " !  6/15/1995   9:05:03 pm   cannot write " + c.failed + ": No space left on device")
        << c.name;
    if (c.undone) {
      // The door, once it gets the locks, finds the files as they were, and no journal.
      EXPECT_EQ(testing::ReadBytes(memory_.files, tree_.UserVotePath()), users_before) << c.name;
      EXPECT_EQ(testing::ReadBytes(memory_.files, tree_.QuestionPath()), questions_before)
          << c.name;
      EXPECT_FALSE(testing::PathExists(memory_.files, journal)) << c.name;
    } else {
      ASSERT_TRUE(testing::PathExists(memory_.files, journal)) << c.name;
    }

    // The next run finishes what the stopped one meant to write, when that is needed, and
    // runs as usual.
    const std::size_t lines_before = tree_.LogLines().size();
    ASSERT_EQ(Run(), 0) << c.name;
    log = tree_.LogLines();
    EXPECT_EQ(
        std::find(log.begin() + static_cast<long>(lines_before), log.end(), finishing) != log.end(),
        !c.undone)
        << c.name;
    // Both cases must end in the bytes of an uninterrupted run, whether the second run packs
    // restored files afresh or first completes the packing from the journal.
    EXPECT_EQ(testing::ReadBytes(memory_.files, tree_.UserVotePath()), packed_users) << c.name;
    EXPECT_EQ(testing::ReadBytes(memory_.files, tree_.QuestionPath()), packed_questions) << c.name;
    EXPECT_FALSE(testing::PathExists(memory_.files, journal)) << c.name;
  }
}

TEST_F(MaintenanceTasksTest, AQuestionFileGoneWhenTask3StartsEndsWithSixNamingIt) {
  tree_.Write();
  // Another program holds KVOT2.DAT while Task 2 waits for it, deletes it and lets go: Task 2
  // reads it through its open handle, Task 3 finds no file of that name.
  RecordFile holder(memory_.files);
  ASSERT_EQ(holder.Open(tree_.QuestionPath(), QuestionRecord::kSize, kOpenReadWrite), dos::kOk);
  ASSERT_TRUE(LockRecordsOnce(holder, 1, 2));
  // Runs during Task 2's first lock wait. The file is deleted before the lock is let go, so the
  // name is already gone when Task 2 gets its lock and goes on.
  sleeper_.action_ = [&] {
    ASSERT_EQ(DeleteFile(memory_.files, tree_.QuestionPath()), dos::kOk);
    holder.Close();
  };
  // The code tells where the file was missed: gone before the run starts it gives 2, as in the
  // early-end cases above, and gone by Task 3 it gives 6.
  EXPECT_EQ(Run(), 6);
  const std::vector<std::string> log = tree_.LogLines();
  ASSERT_GE(log.size(), 4u);
  // Indexing back from end(): -1 is the blank closing line, -2 and -3 are the exit's messages, and
  // -4 is the last line the run wrote before it stopped.
  EXPECT_EQ(log.end()[-4], "        Maintenance Task 3.     Moving Expired Questions.");
  EXPECT_EQ(log.end()[-3], " !  6/15/1995   9:05:03 pm   KVOT2.DAT not found.");
  EXPECT_EQ(log.end()[-2], " !  6/15/1995   9:05:03 pm   cannot open " + tree_.QuestionPath() +
                               ": No such file or directory");
}

}  // namespace
}  // namespace kvot
