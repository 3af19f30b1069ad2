// Single cases of a night among the door and the BBS: the break key during the pack step, a
// user file put in place by a rename between two passes, a vote or an edit between a report and
// the pack step, an incomplete record on a quiet night, one run at a time, and which flushes
// of a night the door and the BBS wait for.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "capture_stdout.h"
#include "lock_wait_sleeper.h"
#include "maintenance/backup_files.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/run_lock.h"
#include "night_tree.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using testing::NightTree;

using testing::LockWaitSleeper;

// Calls `action` once, right after the first write whose bytes hold `text`.
class AfterWriteOf {
 public:
  AfterWriteOf(std::string text, std::function<void()> action)
      : text_(std::move(text)), action_(std::move(action)) {
    SetFileEventObserver([this](const FileEvent& event) {
      if (event.kind != FileEvent::Kind::kWrite || !action_) return;
      const std::string written(event.bytes.begin(), event.bytes.end());
      if (written.find(text_) != std::string::npos) std::exchange(action_, nullptr)();
    });
  }
  ~AfterWriteOf() { SetFileEventObserver(nullptr); }

 private:
  std::string text_;
  std::function<void()> action_;
};

std::vector<std::string> SubjectsOf(const std::vector<QuestionRecord>& questions) {
  std::vector<std::string> subjects;
  for (const QuestionRecord& question : questions) subjects.push_back(question.Subject());
  return subjects;
}

class NightCasesTest : public ::testing::Test {
 protected:
  NightCasesTest()
      : clock_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        time_(&clock_, &sleeper_),
        night_(HostEnv(), testing::kJamFormat) {
    night_.Write();
  }

  int DryRun() {
    testing::CaptureStdout quiet;
    Screen screen;
    RunOptions options;
    options.dry_run = true;
    RunContext run(HostEnv(), screen, std::move(options));
    return RunMaintenance(run, {night_.tree().ConfigPath()});
  }

  // The question records as the door changes them in place, under its lock.
  void ChangeQuestionAsTheDoor(const std::string& subject,
                               const std::function<void(QuestionRecord&)>& change) {
    RecordFile file;
    ASSERT_EQ(file.Open(night_.tree().QuestionPath(), QuestionRecord::kSize, kOpenReadWrite), 0);
    std::uint32_t count = 0;
    ASSERT_EQ(file.SizeInRecords(&count), 0);
    ASSERT_TRUE(LockRecordsOnce(file, 1, count));
    std::vector<QuestionRecord> questions = night_.tree().ReadQuestions();
    for (std::size_t i = 0; i < questions.size(); ++i) {
      if (questions[i].Subject() != subject) continue;
      change(questions[i]);
      ASSERT_EQ(file.Seek(static_cast<std::uint32_t>(i)), 0);
      ASSERT_EQ(file.WriteRecords(questions[i].bytes().data(), 1), 0);
    }
  }

  testing::FakeClock clock_;
  LockWaitSleeper sleeper_;
  testing::ScopedTime time_;
  NightTree night_;
};

TEST_F(NightCasesTest, TheBreakKeyDuringThePackLetsItFinishAndThenEndsWith255) {
  ASSERT_EQ(night_.RunHere(), 0);
  const testing::NightOutcome packed = night_.Leftovers();
  night_.Write();
  {
    AfterWriteOf break_key("Maintenance Task 4.", [] { SetBreakRequested(true); });
    EXPECT_EQ(night_.RunHere(), 255);
  }
  SetBreakRequested(false);
  EXPECT_EQ(night_.Leftovers(), packed);
  const std::vector<std::string> log = night_.tree().LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], " !  6/15/1995   9:05:03 pm   Sysop Hit Ctrl-Break!");
}

TEST_F(NightCasesTest, EachPassOverAUserFileOpensTheFileThatHasTheNameThen) {
  testing::BbsTree& tree = night_.tree();
  const struct {
    const char* name;
    std::string path;  // the user file put in place by a rename
    std::string held;  // the data file whose pass lock the run waits for first
    std::uint16_t held_record_size;
  } cases[] = {
      {"USERSIDX.BBS between its check and Task 1's pass", tree.UserIndexPath(),
       tree.UserVotePath(), UserVoteRecord::kSize},
      {"USERS.BBS between its check and Task 2's pass", tree.UsersPath(), tree.QuestionPath(),
       QuestionRecord::kSize},
  };
  for (const auto& c : cases) {
    night_.Write();
    // The replacement: an index without Zed Zimmer, or the users with Carol King's flags clear.
    testing::BbsTree replacement;
    replacement.config = tree.config;
    replacement.AddBbsUser("Alice Walker");
    replacement.AddBbsUser("Carol King");
    replacement.Write();
    const std::string renamed = c.path + ".new";
    std::filesystem::copy_file(
        c.path == tree.UsersPath() ? replacement.UsersPath() : replacement.UserIndexPath(),
        renamed);
    const std::string old_file = c.path + ".old";
    std::filesystem::create_hard_link(c.path, old_file);
    const std::vector<std::uint8_t> old_bytes = testing::ReadBytes(old_file);

    RecordFile held;  // another node holds the data file when the run comes to it
    ASSERT_EQ(held.Open(c.held, c.held_record_size, kOpenReadWrite), 0) << c.name;
    std::uint32_t count = 0;
    ASSERT_EQ(held.SizeInRecords(&count), 0);
    ASSERT_TRUE(LockRecordsOnce(held, 1, count)) << c.name;
    sleeper_.action_ = [&] {
      std::filesystem::rename(renamed, c.path);
      held.Close();
    };
    ASSERT_EQ(night_.RunHere(), 0) << c.name;
    EXPECT_EQ(testing::ReadBytes(old_file), old_bytes) << c.name;  // never written
    if (c.path == tree.UserIndexPath()) {
      // Zed Zimmer is not in the index that has the name when Task 1 reads it.
      EXPECT_EQ(testing::NamesOf(tree.ReadDoorUsers()), (std::vector<std::string>{"Alice Walker"}))
          << c.name;
    } else {
      const std::vector<std::vector<std::uint8_t>> users = tree.ReadBbsUsers();
      ASSERT_EQ(users.size(), 2u) << c.name;
      EXPECT_EQ(tree.FlagsOf(users[1])[0] & 0x01, 0x01) << c.name;  // Carol King, in the new file
    }
    std::filesystem::remove(old_file);
  }
}

TEST_F(NightCasesTest, AQuestionLeavesOnlyWithTheVotesItsReportShows) {
  const struct {
    const char* name;
    std::function<void(QuestionRecord&)> change;  // the door's, between the report and the pack
    std::vector<std::string> left_after_one_night;
    std::size_t reports_after_two_nights;
  } cases[] = {
      {"a vote",
       [](QuestionRecord& q) { q.SetVoteCount(1, static_cast<std::int16_t>(q.VoteCount(1) + 1)); },
       {"Expired A", "Modems", "Pizza"},
       3},
      {"an edited subject",
       [](QuestionRecord& q) { q.SetSubject("Expired A!"); },
       {"Modems", "Pizza"},
       2},
  };
  for (const auto& c : cases) {
    night_.Write();
    {
      AfterWriteOf between("Maintenance Task 4.",
                           [&] { ChangeQuestionAsTheDoor("Expired A", c.change); });
      ASSERT_EQ(night_.RunHere(), 0) << c.name;
    }
    EXPECT_EQ(SubjectsOf(night_.tree().ReadQuestions()), c.left_after_one_night) << c.name;
    EXPECT_EQ(night_.Reports().size(), 2u) << c.name;
    ASSERT_EQ(night_.RunHere(), 0) << c.name;
    EXPECT_EQ(SubjectsOf(night_.tree().ReadQuestions()),
              (std::vector<std::string>{"Modems", "Pizza"}))
        << c.name;
    EXPECT_EQ(night_.Reports().size(), c.reports_after_two_nights) << c.name;
  }
}

TEST_F(NightCasesTest, AReportPostedAgainAfterAStopIsTheOneTheNextRunGoesBy) {
  // Stopped after its reports, before the pack step: twice, with a vote on Expired A between.
  const auto stopped_before_the_pack = [this] {
    testing::RunInChild(
        [] {
          SetFileStepHook([](FileStep, const std::string& path) {
            if (path.ends_with("KVOT1.BK$")) ::raise(SIGKILL);
            return 0;
          });
        },
        [this] { return night_.RunHere(); });
  };
  stopped_before_the_pack();
  ASSERT_EQ(night_.Reports().size(), 2u);
  ChangeQuestionAsTheDoor("Expired A", [](QuestionRecord& q) {
    q.SetVoteCount(2, static_cast<std::int16_t>(q.VoteCount(2) + 1));
  });
  stopped_before_the_pack();
  ASSERT_EQ(night_.Reports().size(), 3u);  // Expired A again, with its new vote

  // The journal now holds both postings of Expired A; the last one shows its votes.
  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_EQ(night_.Reports().size(), 3u);
  EXPECT_EQ(SubjectsOf(night_.tree().ReadQuestions()),
            (std::vector<std::string>{"Modems", "Pizza"}));
}

TEST_F(NightCasesTest, AnIncompleteRecordIsCutOffAlsoOnAQuietNight) {
  ASSERT_EQ(night_.RunHere(), 0);
  const testing::NightOutcome packed = night_.Leftovers();
  for (const std::string& path : {night_.tree().UserVotePath(), night_.tree().QuestionPath()}) {
    std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
    bytes.insert(bytes.end(), 30, 0x5A);  // an append a crash cut short
    testing::WriteBytes(path, bytes);
  }
  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_EQ(night_.Leftovers(), packed);
}

TEST_F(NightCasesTest, OneRunAtATimeAndADryRunNeverHoldsUpARealOne) {
  const testing::FileSnapshot before = testing::SnapshotFiles(night_.tree().root() + "/kvot");
  const std::vector<std::uint8_t> bbs_users = testing::ReadBytes(night_.tree().UsersPath());
  {
    // Another run holds the run lock for the whole of this one.
    File other;
    ASSERT_EQ(other.OpenExisting(night_.tree().UserVotePath(), kOpenReadWrite), 0);
    ASSERT_EQ(other.LockRegion(kRunLockOffset, 1), 0);
    int log_writes = 0;
    SetFileStepHook([&log_writes](FileStep step, const std::string& path) {
      log_writes += step == FileStep::kWrite && path.ends_with("ZTK.LOG");
      return 0;
    });
    for (const bool dry : {false, true}) {
      sleeper_.lock_waits_ = 0;
      EXPECT_EQ(dry ? DryRun() : night_.RunHere(), 3) << (dry ? "dry run" : "run");
      EXPECT_EQ(sleeper_.lock_waits_, 18)
          << (dry ? "dry run" : "run");  // 6 attempts, 3 x 500 ms each
    }
    SetFileStepHook(nullptr);
    // The run's whole record is one append, so that it cannot land among the other run's lines.
    EXPECT_EQ(log_writes, 1);
    const std::vector<std::string> log = night_.tree().LogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4], " Daily Maintenance for :  6/15/1995  9:05:03 pm.");
    EXPECT_EQ(log[log.size() - 3], " !  6/15/1995   9:05:03 pm   File Lock Timeout.");
    EXPECT_EQ(log[log.size() - 2],
              " !  6/15/1995   9:05:03 pm   cannot take the run lock in " +
                  night_.tree().UserVotePath() +
                  ": another ztk, or a program that locks the whole file, held the data "
                  "directory through 6 attempts in 9 seconds");
    EXPECT_EQ(testing::SnapshotFiles(night_.tree().root() + "/kvot"), before);
    EXPECT_EQ(testing::ReadBytes(night_.tree().UsersPath()), bbs_users);
  }

  // A dry run that waits for another node's lock holds no run lock meanwhile.
  RecordFile held;
  ASSERT_EQ(held.Open(night_.tree().QuestionPath(), QuestionRecord::kSize, kOpenReadWrite), 0);
  ASSERT_TRUE(LockRecordsOnce(held, 1, 4));
  bool run_lock_free = false;
  sleeper_.action_ = [&] {
    File probe;
    run_lock_free = probe.OpenExisting(night_.tree().UserVotePath(), kOpenReadWrite) == 0 &&
                    probe.LockRegion(kRunLockOffset, 1) == 0;
    held.Close();
  };
  EXPECT_EQ(DryRun(), 0);
  EXPECT_TRUE(run_lock_free);
}

// Whether a door node would be refused either data file now.
bool DataFilesLocked(testing::BbsTree& tree) {
  bool locked = false;
  for (const std::string& path : {tree.UserVotePath(), tree.QuestionPath()}) {
    File node;
    bool held = false;
    if (node.OpenExisting(path, kOpenReadWrite) != 0 ||
        node.TestRegion(0, kRunLockOffset, &held) != 0) {
      ADD_FAILURE() << "cannot test the lock of " << path;
    }
    locked |= held;
  }
  return locked;
}

TEST_F(NightCasesTest, TheBackupsAreMadeAgainOfTheFilesTheDoorChangedWhileTheyWereWritten) {
  const struct {
    const char* name;
    int door_votes;                  // how often the door votes on Modems while a pair is written
    std::vector<bool> pairs_locked;  // each pair made, and whether the door waited for it
  } cases[] = {
      {"a vote while the first pair is written", 1, {false, false}},
      {"a vote while each pair is written", 99, {false, false, true}},
  };
  for (const auto& c : cases) {
    night_.Write();
    const std::int16_t modems_before = night_.tree().ReadQuestions()[1].VoteCount(1);
    int votes = 0;
    std::vector<bool> pairs_locked;
    std::vector<std::uint8_t> questions_last_seen;
    SetFileStepHook([&](FileStep step, const std::string& path) {
      if (step != FileStep::kSync || !path.ends_with("/KVOT1.BK$")) return 0;
      pairs_locked.push_back(DataFilesLocked(night_.tree()));
      if (!pairs_locked.back() && votes < c.door_votes) {
        ++votes;
        ChangeQuestionAsTheDoor("Modems", [](QuestionRecord& q) {
          q.SetVoteCount(1, static_cast<std::int16_t>(q.VoteCount(1) + 1));
        });
      }
      questions_last_seen = testing::ReadBytes(night_.tree().QuestionPath());
      return 0;
    });
    const int code = night_.RunHere();
    SetFileStepHook(nullptr);
    ASSERT_EQ(code, 0) << c.name;
    EXPECT_EQ(pairs_locked, c.pairs_locked) << c.name;
    // The pair holds the files as the pack found them, the door's last vote included.
    BackupPair pair;
    ASSERT_EQ(ReadBackupPair(testing::Disk(), night_.tree().root() + "/kvot/", &pair), 0);
    ASSERT_EQ(pair.state, BackupPair::State::kWhole) << c.name;
    EXPECT_EQ(pair.questions, questions_last_seen) << c.name;
    // Every vote of the door stays, and the night did its work.
    const std::vector<QuestionRecord> questions = night_.tree().ReadQuestions();
    EXPECT_EQ(SubjectsOf(questions), (std::vector<std::string>{"Modems", "Pizza"})) << c.name;
    EXPECT_EQ(questions[0].VoteCount(1), modems_before + votes) << c.name;
    EXPECT_FALSE(testing::PathExists(night_.JournalPath())) << c.name;
  }
}

TEST_F(NightCasesTest, TheBbsUserFileIsFlushedOnlyOnceTheBbsNoLongerWaitsOnIt) {
  // At each flush of USERS.BBS, whether a BBS node would be refused its first record then.
  std::vector<bool> refused_at_flush;
  SetFileStepHook([&](FileStep step, const std::string& path) {
    if (step != FileStep::kSync || path != night_.tree().UsersPath()) return 0;
    File node;
    bool held = true;
    if (node.OpenExisting(path, kOpenReadWrite) != 0 || node.TestRegion(0, 1, &held) != 0) {
      ADD_FAILURE() << "cannot test the lock of " << path;
    }
    refused_at_flush.push_back(held);
    return 0;
  });
  const int code = night_.RunHere();
  SetFileStepHook(nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(refused_at_flush, std::vector<bool>{false}) << "one flush of the flags, unlocked";
}

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

// Each flush of a night, in order, by its name below the tree's root ("kvot" for the data
// directory itself), and whether a door node would then be refused either data file.
struct Flush {
  std::string name;
  bool data_files_locked = false;
  bool operator==(const Flush&) const = default;
};

void PrintTo(const Flush& flush, std::ostream* out) {
  *out << flush.name << (flush.data_files_locked ? " (locked)" : "");
}

class NightFlushesTest : public testing::DiskNightTest {
 protected:
  std::vector<Flush> FlushesOfTheNight() {
    const std::string root = night_.tree().root() + "/";
    std::vector<Flush> flushes;
    SetFileEventObserver([&](const FileEvent& event) {
      if (event.kind != FileEvent::Kind::kSync && event.kind != FileEvent::Kind::kSyncDirectory) {
        return;
      }
      Flush flush{.name =
                      event.path.starts_with(root) ? event.path.substr(root.size()) : event.path};
      flush.data_files_locked = DataFilesLocked(night_.tree());
      flushes.push_back(std::move(flush));
    });
    const int code = night_.RunHere();
    SetFileEventObserver(nullptr);
    EXPECT_EQ(code, 0);
    return flushes;
  }
};

TEST_P(NightFlushesTest, UnderTheDataFilesLocksOnlyThePackEntryAndBothFilesAreFlushed) {
  night_.Write();
  const std::vector<Flush> flushes = FlushesOfTheNight();
  std::vector<Flush> locked;
  std::vector<Flush> data_directory;
  for (const Flush& flush : flushes) {
    if (flush.data_files_locked) locked.push_back(flush);
    if (flush.name.starts_with("kvot")) data_directory.push_back(flush);
  }
  const std::vector<Flush> under_the_locks = {
      {"kvot/KVOTZTK.JNL", true}, {"kvot/KVOT1.DAT", true}, {"kvot/KVOT2.DAT", true}};
  EXPECT_EQ(locked, under_the_locks);

  // The data directory's flushes, and what each keeps: the postings' entries (the first with
  // the journal's header and its name), the pair (its temporaries, their names with those made
  // before, its record's rename), the PACK entry and both files, DONE.
  std::vector<Flush> expected;
  if (GetParam().format != testing::kNoMessageBase) {
    expected = {{"kvot/KVOTZTK.JNL", false}, {"kvot", false}, {"kvot/KVOTZTK.JNL", false}};
  }
  const std::vector<Flush> pack = {{"kvot/KVOT1.BK$", false},
                                   {"kvot/KVOT2.BK$", false},
                                   {"kvot/KVOTBAK.PR$", false},
                                   {"kvot", false},
                                   {"kvot", false}};
  expected.insert(expected.end(), pack.begin(), pack.end());
  expected.insert(expected.end(), under_the_locks.begin(), under_the_locks.end());
  expected.push_back({"kvot/KVOTZTK.JNL", false});
  EXPECT_EQ(data_directory, expected);
}

std::vector<testing::Night> NewBasesAndNone() {
  std::vector<testing::Night> nights = {{testing::kNoMessageBase, false}};
  for (std::uint8_t format : testing::kMessageBaseFormats) nights.push_back({format, false});
  return nights;
}

INSTANTIATE_TEST_SUITE_P(Nights, NightFlushesTest, ::testing::ValuesIn(NewBasesAndNone()),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot
