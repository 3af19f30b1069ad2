// ztk among the other programs of a multi-node BBS, each holding its locks at a chosen moment:
// ztk takes every lock for one pass only, never waits while it holds one, reads what was
// appended while it waited, keeps what the door writes between its passes, and leaves alone a
// user record the BBS holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "bbs_tree.h"
#include "door_node.h"
#include "e2e_support.h"
#include "msgbase/jam_base.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/coding.h"
#include "run_log.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using std::chrono::milliseconds;
using testing::BbsTree;
using testing::DoorUser;
using testing::Question;

// A file descriptor of the test, closed with the object (which drops its classic locks).
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~Fd() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The door's lock over all records of a file, held until released or destroyed.
class DoorLock {
 public:
  DoorLock(const std::string& path, std::uint16_t record_size)
      : fd_(path), record_size_(record_size) {}
  bool Take(milliseconds patience = milliseconds(0)) {
    held_ = testing::DoorLockRecords(fd_.get(), record_size_, &count_, patience);
    return held_;
  }
  void Release() {
    if (held_) testing::DoorUnlockRecords(fd_.get(), record_size_, count_);
    held_ = false;
  }
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
  std::uint16_t record_size_;
  std::uint32_t count_ = 0;
  bool held_ = false;
};

template <class Record>
void Append(int fd, const Record& record) {
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(::pwrite(fd, record.bytes().data(), Record::kSize, st.st_size),
            static_cast<ssize_t>(Record::kSize));
}

bool LogHasLine(const BbsTree& tree, const std::string& line) {
  return testing::CountLines(tree.LogPath(), line) > 0;
}

// Waits until the log has the line and ztk then waits: for the lock or the message base that
// the step after the line needs.
bool AwaitWaitAfter(testing::ChildProcess& ztk, const BbsTree& tree, const std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!LogHasLine(tree, line)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return ztk.AwaitTimedWait();
}

const std::string kTask1Title =
    "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.";
const std::string kTask2Title =
    "        Maintenance Task 2.     Setting Flags For Mandatory Voting.";
const std::string kFlagging = "        -----Setting flags for 1 mandatory questions.";
const std::string kTask3Title = "        Maintenance Task 3.     Moving Expired Questions.";
const std::string kTask4Title = "        Maintenance Task 4.     Packing Data Files.";

class ZtkLockTest : public ::testing::Test {
 protected:
  ZtkLockTest() {
    tree_.door_users = {DoorUser("Zed", {1}), DoorUser("Gone"), DoorUser("Amy", {1, 2})};
    tree_.questions = {Question("Modems", 1), Question("Pizza")};
    tree_.AddBbsUser("Amy");
    tree_.AddBbsUser("Zed");
    tree_.AddBbsUser("Newcomer");
  }

  testing::ChildProcess StartZtk() {
    return testing::ChildProcess({testing::ZtkPath(), tree_.ConfigPath()});
  }

  BbsTree tree_;
};

TEST_F(ZtkLockTest, RecordsAppendedWhileZtkWaitsForItsLoadingLocksAreKept) {
  tree_.Write();
  DoorLock users(tree_.UserVotePath(), UserVoteRecord::kSize);
  DoorLock questions(tree_.QuestionPath(), QuestionRecord::kSize);
  ASSERT_TRUE(users.Take());
  ASSERT_TRUE(questions.Take());
  testing::ChildProcess ztk = StartZtk();

  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kTask1Title));  // ztk counted 3 users and waits
  Append(users.fd(), DoorUser("Newcomer", {1}));
  users.Release();
  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kTask2Title));  // ztk counted 2 questions and waits
  Append(questions.fd(), Question("Weather"));
  questions.Release();
  const testing::ProcessResult result = ztk.Wait();

  ASSERT_EQ(result.exit_code, 0) << result.standard_output;
  EXPECT_EQ(testing::NamesOf(tree_.ReadDoorUsers()),
            (std::vector<std::string>{"Amy", "Newcomer", "Zed"}));
  const std::vector<QuestionRecord> kept = tree_.ReadQuestions();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[2].Subject(), "Weather");
  // The newcomer was loaded with the rest: he has voted on the mandatory question, so no BBS
  // user needs the flags.
  EXPECT_TRUE(LogHasLine(tree_, "        -----Flags set for 0 users."));
}

TEST_F(ZtkLockTest, TheDoorLocksTheDataFilesWhileZtkWaitsForABusyMessageBase) {
  tree_.questions[1].SetStartDate(tree_.questions[1].StartDate() - 100);  // Pizza expired
  tree_.config.SetDaysToRun(30);
  tree_.config.SetOldQuestionFormat(2);
  tree_.config.Set(ConfigRecord::kJamPath, tree_.root() + "/oldquest");
  tree_.Write();
  // Another node holds the JAM area's lock (byte 0 of the .jhr).
  const std::unique_ptr<msg::JamMessageBase> jam =
      msg::JamMessageBase::Create(kvot::testing::RealEnv());
  jam->SetBasePath(tree_.root() + "/oldquest");
  ASSERT_EQ(jam->CreateBase(0, 0), 0);
  Fd area(tree_.root() + "/oldquest.jhr");
  ASSERT_TRUE(testing::ClassicTryLock(area.get(), 0, 1));
  testing::ChildProcess ztk = StartZtk();

  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kTask3Title));
  DoorLock users(tree_.UserVotePath(), UserVoteRecord::kSize);
  DoorLock questions(tree_.QuestionPath(), QuestionRecord::kSize);
  EXPECT_TRUE(questions.Take());
  EXPECT_TRUE(users.Take());
  questions.Release();
  users.Release();
  testing::ClassicUnlock(area.get(), 0, 1);
  const testing::ProcessResult result = ztk.Wait();

  ASSERT_EQ(result.exit_code, 0) << result.standard_output;
  EXPECT_TRUE(LogHasLine(tree_, "        ----- 1 questions were moved."));
  ASSERT_EQ(tree_.ReadQuestions().size(), 1u);
}

TEST_F(ZtkLockTest, ADoorHoldingTheQuestionsGetsTheUsersWithinItsRetries) {
  tree_.Write();
  // The BBS holds the first user record, so ztk waits in Task 2 after loading the questions.
  Fd bbs(tree_.UsersPath());
  ASSERT_TRUE(testing::ClassicTryLock(bbs.get(), 0, Ra200UserRecord::kSize));
  testing::ChildProcess ztk = StartZtk();
  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kFlagging));

  // A caller votes: the door holds KVOT2.DAT, and the pack step will find it taken.
  DoorLock questions(tree_.QuestionPath(), QuestionRecord::kSize);
  ASSERT_TRUE(questions.Take());
  testing::ClassicUnlock(bbs.get(), 0, Ra200UserRecord::kSize);
  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kTask4Title));
  DoorLock users(tree_.UserVotePath(), UserVoteRecord::kSize);
  // The door's own retries: six attempts, 1.5 seconds apart.
  EXPECT_TRUE(users.Take(milliseconds(9000)));
  UserVoteRecord zed = DoorUser("Zed", {1, 2});
  ASSERT_EQ(::pwrite(users.fd(), zed.bytes().data(), UserVoteRecord::kSize, 0),
            static_cast<ssize_t>(UserVoteRecord::kSize));
  users.Release();
  questions.Release();
  const testing::ProcessResult result = ztk.Wait();

  ASSERT_EQ(result.exit_code, 0) << result.standard_output;
  const std::vector<UserVoteRecord> packed = tree_.ReadDoorUsers();
  ASSERT_EQ(testing::NamesOf(packed), (std::vector<std::string>{"Amy", "Zed"}));
  EXPECT_NE(packed[1].Vote(2), 0);  // the vote the door wrote meanwhile
}

TEST_F(ZtkLockTest, TheBreakKeyEndsThePackStepsWaitAtOnceAndChangesNothing) {
  tree_.Write();
  const std::vector<std::uint8_t> users_before = testing::ReadBytes(tree_.UserVotePath());
  Fd bbs(tree_.UsersPath());
  ASSERT_TRUE(testing::ClassicTryLock(bbs.get(), 0, Ra200UserRecord::kSize));
  testing::ChildProcess ztk = StartZtk();
  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kFlagging));
  DoorLock questions(tree_.QuestionPath(), QuestionRecord::kSize);
  ASSERT_TRUE(questions.Take());  // for the rest of the test
  testing::ClassicUnlock(bbs.get(), 0, Ra200UserRecord::kSize);
  ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kTask4Title));

  ztk.Signal(SIGINT);
  const testing::ProcessResult result = ztk.Wait();
  EXPECT_EQ(result.exit_code, 255);
  const std::vector<std::string> log = tree_.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(testing::IsExitLine(log[log.size() - 2], "Sysop Hit Ctrl-Break!"));
  EXPECT_EQ(testing::ReadBytes(tree_.UserVotePath()), users_before);
  EXPECT_FALSE(testing::PathExists(tree_.root() + "/kvot/KVOTZTK.JNL"));
}

TEST_F(ZtkLockTest, AUserRecordTheBbsHoldsIsNotOverwritten) {
  const struct {
    const char* name;
    LockRegion region;  // of the third user record, the newcomer's
  } cases[] = {
      {"the record's own bytes", {2 * Ra200UserRecord::kSize, Ra200UserRecord::kSize}},
      {"the record-lock rule from that record", RecordLockRegion(3, 1, Ra200UserRecord::kSize)},
  };
  constexpr std::size_t kCounter = 600;  // a byte of the record that only the BBS writes
  for (const auto& c : cases) {
    tree_.Write();
    Fd bbs(tree_.UsersPath());
    ASSERT_TRUE(testing::ClassicTryLock(bbs.get(), c.region.offset, c.region.length)) << c.name;
    testing::ChildProcess ztk = StartZtk();
    ASSERT_TRUE(AwaitWaitAfter(ztk, tree_, kFlagging)) << c.name;
    // While ztk waits, the BBS rewrites the record it holds.
    std::vector<std::uint8_t> record = tree_.BbsUserBytes(2);
    record[kCounter] = 0xEE;
    ASSERT_EQ(::pwrite(bbs.get(), record.data(), record.size(), 2 * Ra200UserRecord::kSize),
              static_cast<ssize_t>(record.size()));
    testing::ClassicUnlock(bbs.get(), c.region.offset, c.region.length);
    const testing::ProcessResult result = ztk.Wait();

    ASSERT_EQ(result.exit_code, 0) << c.name;
    const std::vector<std::vector<std::uint8_t>> users = tree_.ReadBbsUsers();
    EXPECT_EQ(users[2][kCounter], 0xEE) << c.name;
    // The newcomer has no door record: flagged as well.
    EXPECT_EQ(tree_.FlagsOf(users[2]), (std::array<std::uint8_t, 4>{0x01, 0, 0, 0x80})) << c.name;
    std::remove(tree_.LogPath().c_str());
  }
}

TEST_F(ZtkLockTest, AProgramLockingAllOfKvot1HoldsTheRunLockAndTheLineSaysSo) {
  tree_.Write();
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root() + "/kvot");
  // A program that locks the whole file, from its first byte on as far as a file can reach.
  testing::LockHolder whole_file(tree_.UserVotePath(), 0, std::uint64_t{1} << 62);
  testing::ChildProcess ztk = StartZtk();
  ASSERT_TRUE(ztk.AwaitTimedWait());
  // Another run's line, written while this one waits.
  {
    std::FILE* log = std::fopen(tree_.LogPath().c_str(), "a");
    ASSERT_NE(log, nullptr);
    std::fputs("the other run\n", log);
    std::fclose(log);
  }
  const testing::ProcessResult result = ztk.Wait();
  EXPECT_EQ(result.exit_code, 3);
  const std::string line = "cannot take the run lock in " + tree_.UserVotePath() +
                           ": another ztk, or a program that locks the whole file, held the data "
                           "directory through 6 attempts in 9 seconds";
  EXPECT_NE(result.standard_error.find(line), std::string::npos) << result.standard_error;
  // The run's record comes whole, after the other run's line.
  const std::vector<std::string> log = tree_.LogLines();
  ASSERT_EQ(log.size(), 5u) << testing::ReadText(tree_.LogPath());
  EXPECT_EQ(log[0], "the other run");
  EXPECT_TRUE(log[1].starts_with(" Daily Maintenance for : ")) << log[1];
  EXPECT_TRUE(log[2].ends_with("   File Lock Timeout.")) << log[2];
  EXPECT_TRUE(log[3].ends_with("   " + line)) << log[3];
  EXPECT_EQ(log[4], "");
  EXPECT_EQ(testing::SnapshotFiles(tree_.root() + "/kvot"), before);
}

TEST_F(ZtkLockTest, ANightWithNoFlagToSetWritesNothingToTheUserFile) {
  tree_.Write();
  ASSERT_EQ(testing::RunProcess({testing::ZtkPath(), tree_.ConfigPath()}).exit_code, 0);
  const std::vector<std::uint8_t> flagged = testing::ReadBytes(tree_.UsersPath());
  // A time long past, so that any write would change it whatever the clock's resolution.
  const struct timespec long_ago[2] = {{.tv_sec = 800000000, .tv_nsec = 0},
                                       {.tv_sec = 800000000, .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree_.UsersPath().c_str(), long_ago, 0), 0);
  struct stat before {};
  ASSERT_EQ(::stat(tree_.UsersPath().c_str(), &before), 0);

  ASSERT_EQ(testing::RunProcess({testing::ZtkPath(), tree_.ConfigPath()}).exit_code, 0);
  struct stat after {};
  ASSERT_EQ(::stat(tree_.UsersPath().c_str(), &after), 0);
  EXPECT_EQ(testing::ReadBytes(tree_.UsersPath()), flagged);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(LogHasLine(tree_, "        -----Flags set for 0 users."));
}

}  // namespace
}  // namespace kvot
