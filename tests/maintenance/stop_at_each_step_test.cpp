// A maintenance run stopped at each of its file steps in turn (every write, cut, flush, delete
// and rename), by a kill, by a failing step, by a short write or by the break key, and then run
// again: the next run must leave the door's and the BBS's files exactly as one uninterrupted
// run does, with every report in the message base once.  Also: a second stop at each step of
// the recovery that follows; the door writing between a stop in the pack step and the next
// run; and a write error at each step of the pack while the door waits for the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "bbs_tree.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/maintenance_run.h"
#include "night_tree.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "shared/locked_file.h"
#include "stopped_nights.h"

namespace kvot {
namespace {

using testing::NightOutcome;
using testing::NightTree;

using testing::Night;
using testing::RunInChild;
using testing::Stop;
using testing::StopAtStep;

const char* Name(Stop stop) { return testing::StopName(stop); }

// The file steps `body` takes.
int CountSteps(const std::function<int()>& body) {
  return static_cast<int>(testing::StepsOf(body).size());
}

JournalContents ReadJournalOf(const NightTree& night) {
  JournalContents contents;
  EXPECT_EQ(ReadJournal(testing::Disk(), night.JournalPath(), &contents), dos::kOk);
  return contents;
}

// The recovery alone, as `ztk --recover` runs it.
int RecoverHere(NightTree& night) {
  Screen screen;
  RunOptions options;
  options.mode = RunMode::kRecoverOnly;
  RunContext run(night.env(), screen, std::move(options));
  return RunMaintenance(run, {night.tree().ConfigPath()});
}

class StopAtEachStepTest : public testing::DiskNightTest {
 protected:
  // What one uninterrupted night leaves, and the file steps it takes.
  NightOutcome Uninterrupted(int* steps) {
    night_.Write();
    *steps = CountSteps([this] { return night_.RunHere(); });
    return night_.Leftovers();
  }
};

class StopAtEachStepOfTheReportsTest : public StopAtEachStepTest {};

TEST_P(StopAtEachStepOfTheReportsTest, TheNextRunEndsAsOneUninterruptedRun) {
  int steps = 0;
  const NightOutcome expected = Uninterrupted(&steps);
  ASSERT_EQ(expected.reports.size(), 2u);
  ASSERT_EQ(expected.questions.size(), 2 * QuestionRecord::kSize);
  ASSERT_GT(steps, 10);

  int stops = 0;
  for (Stop stop : {Stop::kKill, Stop::kFail, Stop::kShortWrite, Stop::kBreak}) {
    for (int step = 1; step <= steps; ++step, ++stops) {
      night_.Write();
      RunInChild([stop, step] { StopAtStep(stop, step); }, [this] { return night_.RunHere(); });
      ASSERT_EQ(night_.RunHere(), 0) << Name(stop) << " at step " << step;
      ASSERT_EQ(night_.Leftovers(), expected) << Name(stop) << " at step " << step;
    }
  }
  RecordProperty("stops", stops);
}

TEST_P(StopAtEachStepOfTheReportsTest, ASecondStopAtEachStepOfTheRecoveryIsRecoveredToo) {
  int steps = 0;
  const NightOutcome expected = Uninterrupted(&steps);
  int second_stops = 0;
  for (int first = 1; first <= steps; ++first) {
    const auto stop_first = [this, first] {
      night_.Write();
      RunInChild([first] { StopAtStep(Stop::kKill, first); }, [this] { return night_.RunHere(); });
    };
    stop_first();
    const int recovery_steps = CountSteps([this] { return RecoverHere(night_); });
    for (Stop stop : {Stop::kKill, Stop::kFail}) {
      for (int second = 1; second <= recovery_steps; ++second, ++second_stops) {
        stop_first();
        RunInChild([stop, second] { StopAtStep(stop, second); },
                   [this] { return RecoverHere(night_); });
        ASSERT_EQ(night_.RunHere(), 0) << "kill at step " << first << ", then " << Name(stop)
                                       << " at step " << second << " of the recovery";
        ASSERT_EQ(night_.Leftovers(), expected)
            << "kill at step " << first << ", then " << Name(stop) << " at step " << second
            << " of the recovery";
      }
    }
  }
  EXPECT_GT(second_stops, 20);
  RecordProperty("second_stops", second_stops);
}

// The steps of the postings (the message base's files, and the journal's entries of the
// postings) are where a stop can leave a report half saved, or saved but not confirmed: a first
// stop at each of them, a kill at each such step of the next run, and then a run to the end.
TEST_P(StopAtEachStepOfTheReportsTest, ASecondStopAtEachPostingStepOfTheNextRunIsRecoveredToo) {
  int steps = 0;
  const NightOutcome expected = Uninterrupted(&steps);
  const Stop first_stops[] = {Stop::kKill, Stop::kFail};
  const testing::StoppedNights stopped = testing::ForEachStoppedNight(
      night_, first_stops, /*second_kills=*/true, [&](int code, const std::string& where) {
        EXPECT_EQ(code, 0) << where;
        EXPECT_EQ(night_.Leftovers(), expected) << where;
        return !HasFailure();
      });
  EXPECT_GT(stopped.first_stops, 30);
  EXPECT_GT(stopped.second_stops, stopped.first_stops);
  RecordProperty("first_stops", stopped.first_stops);
  RecordProperty("trees_after_a_first_stop", stopped.trees_after_a_first_stop);
  RecordProperty("second_stops", stopped.second_stops);
  RecordProperty("trees_after_a_second_stop", stopped.trees_after_a_second_stop);
}

INSTANTIATE_TEST_SUITE_P(Nights, StopAtEachStepOfTheReportsTest,
                         ::testing::ValuesIn(testing::EveryNight()),
                         [](const auto& info) { return testing::NightName(info.param); });

// The door, between a stop and the next run, working on the files as the stop left them (one
// visit, under its locks as the door takes them): Alice votes on Modems (when her record shows
// no vote at Modems's position), a newcomer who voted on the last question joins, and a question
// is added.
struct DoorVisit {
  bool alice_voted = false;
  std::string newcomer_voted_on;  // the subject of the question the newcomer voted on
};

DoorVisit VisitAsTheDoor(testing::BbsTree& tree) {
  DoorVisit visit;
  RecordFile questions;
  RecordFile users;
  EXPECT_EQ(questions.Open(tree.QuestionPath(), QuestionRecord::kSize, kOpenReadWrite), 0);
  EXPECT_EQ(users.Open(tree.UserVotePath(), UserVoteRecord::kSize, kOpenReadWrite), 0);
  std::uint32_t question_count = 0;
  std::uint32_t user_count = 0;
  EXPECT_EQ(questions.SizeInRecords(&question_count), 0);
  EXPECT_EQ(users.SizeInRecords(&user_count), 0);
  EXPECT_TRUE(LockRecordsOnce(questions, 1, question_count));
  EXPECT_TRUE(LockRecordsOnce(users, 1, user_count));
  std::vector<QuestionRecord> question_records = tree.ReadQuestions();
  std::vector<UserVoteRecord> user_records = tree.ReadDoorUsers();

  const auto modems = std::find_if(question_records.begin(), question_records.end(),
                                   [](const QuestionRecord& q) { return q.Subject() == "Modems"; });
  const auto alice = std::find_if(user_records.begin(), user_records.end(),
                                  [](const auto& u) { return u.UserName() == "Alice Walker"; });
  const int position = static_cast<int>(modems - question_records.begin()) + 1;
  if (modems != question_records.end() && alice != user_records.end() &&
      alice->Vote(position) == 0) {
    visit.alice_voted = true;
    alice->SetVote(position, 0x77);
    modems->SetVoteCount(1, static_cast<std::int16_t>(modems->VoteCount(1) + 1));
    EXPECT_EQ(questions.Seek(static_cast<std::uint32_t>(position - 1)), 0);
    EXPECT_EQ(questions.WriteRecords(modems->bytes().data(), 1), 0);
    EXPECT_EQ(users.Seek(static_cast<std::uint32_t>(alice - user_records.begin())), 0);
    EXPECT_EQ(users.WriteRecords(alice->bytes().data(), 1), 0);
  }
  UserVoteRecord newcomer = testing::DoorUser("Newcomer");
  newcomer.SetVote(static_cast<int>(question_records.size()), 0x66);
  visit.newcomer_voted_on = question_records.back().Subject();
  EXPECT_EQ(users.Seek(user_count), 0);
  EXPECT_EQ(users.WriteRecords(newcomer.bytes().data(), 1), 0);
  QuestionRecord added = testing::Question("Door Question");
  added.SetCreatedBy("Newcomer");
  EXPECT_EQ(questions.Seek(question_count), 0);
  EXPECT_EQ(questions.WriteRecords(added.bytes().data(), 1), 0);
  return visit;
}

// Each user's votes, by the subject of the question voted on.
std::map<std::string, std::set<std::string>> VotesBySubject(const testing::BbsTree& tree) {
  const std::vector<QuestionRecord> questions = tree.ReadQuestions();
  std::map<std::string, std::set<std::string>> votes;
  for (const UserVoteRecord& user : tree.ReadDoorUsers()) {
    std::set<std::string>& voted = votes[user.UserName()];
    for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
      if (user.Vote(q) == 0) continue;
      voted.insert(static_cast<std::size_t>(q) <= questions.size()
                       ? questions[static_cast<std::size_t>(q - 1)].Subject()
                       : "past the questions");
    }
  }
  return votes;
}

class StopInThePackTest : public StopAtEachStepTest {};

TEST_P(StopInThePackTest, WhatTheDoorWritesAfterAStopInThePackStepIsKept) {
  night_.AddBbsUser("Newcomer");
  int steps = 0;
  const NightOutcome uninterrupted = Uninterrupted(&steps);
  std::int16_t modems_votes = 0;
  for (const QuestionRecord& question : night_.tree().ReadQuestions()) {
    if (question.Subject() == "Modems") modems_votes = question.VoteCount(1);
  }
  int visits = 0;
  int alice_votes = 0;
  for (Stop stop : {Stop::kKill, Stop::kFail}) {
    for (int step = 1; step <= steps; ++step) {
      night_.Write();
      RunInChild([stop, step] { StopAtStep(stop, step); }, [this] { return night_.RunHere(); });
      if (ReadJournalOf(night_).packs.empty()) continue;  // not stopped in the pack step
      const DoorVisit visit = VisitAsTheDoor(night_.tree());
      const std::string where = std::string(Name(stop)) + " at step " + std::to_string(step);
      ++visits;
      alice_votes += visit.alice_voted;

      ASSERT_EQ(night_.RunHere(), 0) << where;
      const NightOutcome outcome = night_.Leftovers();
      EXPECT_FALSE(outcome.journal_left) << where;
      EXPECT_EQ(outcome.reports, uninterrupted.reports) << where;
      const std::vector<QuestionRecord> questions = night_.tree().ReadQuestions();
      std::vector<std::string> subjects;
      for (const QuestionRecord& question : questions) subjects.push_back(question.Subject());
      ASSERT_EQ(subjects, (std::vector<std::string>{"Modems", "Pizza", "Door Question"})) << where;
      EXPECT_EQ(questions[0].VoteCount(1), modems_votes + (visit.alice_voted ? 1 : 0)) << where;
      std::set<std::string> alice = {"Pizza"};
      if (visit.alice_voted) alice.insert("Modems");
      std::set<std::string> newcomer;
      if (visit.newcomer_voted_on != "Expired A" && visit.newcomer_voted_on != "Expired B") {
        newcomer.insert(visit.newcomer_voted_on);
      }
      EXPECT_EQ(VotesBySubject(night_.tree()),
                (std::map<std::string, std::set<std::string>>{{"Alice Walker", alice},
                                                              {"Newcomer", newcomer},
                                                              {"Zed Zimmer", {"Modems", "Pizza"}}}))
          << where;
      // The whole records of the night, and nothing else.
      EXPECT_EQ(testing::ReadBytes(night_.tree().UserVotePath()).size(), 3 * UserVoteRecord::kSize)
          << where;
      EXPECT_EQ(outcome.bbs_users, uninterrupted.bbs_users) << where;
    }
  }
  EXPECT_GT(visits, 10);
  EXPECT_GT(alice_votes, visits / 2);
  RecordProperty("door_visits", visits);
  RecordProperty("votes_cast_after_a_stop", alice_votes);
}

// The door waiting for the files while the pack step holds them: a child that wants both locks
// from the moment the pack step has them, and writes what it then finds to `seen_*`.
class WaitingDoor {
 public:
  WaitingDoor(const testing::BbsTree& tree, std::string seen) : seen_(std::move(seen)) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    start_ = pipe_fds[1];
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[1]);
      char go = 0;
      if (::read(pipe_fds[0], &go, 1) != 1) ::_exit(0);  // the pack step never came
      ::_exit(WaitAndLook(tree) ? 0 : 1);
    }
    ::close(pipe_fds[0]);
  }
  ~WaitingDoor() {
    if (start_ >= 0) ::close(start_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // For the ztk child: the pack step holds the locks now.
  void Start() {
    const char go = 1;
    if (::write(start_, &go, 1) != 1) ::_exit(99);
  }
  // Waits for the door; true when it got the files and looked.
  bool Wait() {
    ::close(std::exchange(start_, -1));
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  bool WaitAndLook(const testing::BbsTree& tree) const {
    RecordFile questions;
    RecordFile users;
    if (questions.Open(tree.QuestionPath(), QuestionRecord::kSize, kOpenReadWrite) != 0 ||
        users.Open(tree.UserVotePath(), UserVoteRecord::kSize, kOpenReadWrite) != 0) {
      return false;
    }
    // As long as it takes (the run's sleeper in this process does not really wait).
    const auto lock = [](RecordFile& file) {
      for (int attempt = 0; attempt < 20000; ++attempt) {
        std::uint32_t count = 0;
        file.SizeInRecords(&count);
        if (LockRecordsOnce(file, 1, count)) return true;
        ::usleep(500);
      }
      return false;
    };
    if (!lock(questions) || !lock(users)) return false;
    testing::WriteBytes(seen_ + ".users", testing::ReadBytes(tree.UserVotePath()));
    testing::WriteBytes(seen_ + ".questions", testing::ReadBytes(tree.QuestionPath()));
    return true;
  }

  std::string seen_;
  int start_ = -1;
  pid_t pid_ = -1;
};

TEST_P(StopInThePackTest, AWriteErrorInThePackIsUndoneBeforeTheWaitingDoorGetsTheFiles) {
  int steps = 0;
  const NightOutcome expected = Uninterrupted(&steps);
  night_.Write();
  const std::vector<std::uint8_t> users_before = testing::ReadBytes(night_.tree().UserVotePath());
  const std::vector<std::uint8_t> questions_before =
      testing::ReadBytes(night_.tree().QuestionPath());
  const std::string seen = night_.tree().root() + "/seen";

  // Where the door begins to wait for the files, and the write errors from then on.
  const struct {
    const char* name;
    const char* first;      // the step's file
    const char* then;       // and, when given, the first step on this file after it
    int least_errors_seen;  // write errors the door had to wait for, seeing the files as before
  } triggers[] = {
      // The pack step's first write: that of the backup of KVOT1.DAT.
      {"from the backups on", "KVOT1.BK$", nullptr, 0},
      // The PACK entry, written with both locks held.
      {"from the PACK entry on", "KVOT1.BK$", "KVOTZTK.JNL", 5},
  };
  int all_errors = 0;
  for (const auto& trigger : triggers) {
    int errors = 0;
    int errors_seen = 0;
    for (int step = 1; step <= steps; ++step) {
      night_.Write();
      WaitingDoor door(night_.tree(), seen);
      const int status = RunInChild(
          [&door, &trigger, step] {
            struct Progress {
              int steps = 0;
              bool first = false;
              bool in_pack = false;
            };
            const auto progress = std::make_shared<Progress>();
            SetFileStepHook([progress, &door, &trigger, step](FileStep, const std::string& path) {
              if (!progress->first && path.ends_with(trigger.first)) progress->first = true;
              if (progress->first && !progress->in_pack &&
                  (trigger.then == nullptr || path.ends_with(trigger.then))) {
                progress->in_pack = true;
                door.Start();
              }
              if (++progress->steps == step && progress->in_pack) return dos::kDiskWriteError;
              return 0;
            });
          },
          [this] { return night_.RunHere(); });
      ASSERT_TRUE(WIFEXITED(status)) << trigger.name << ", step " << step;
      const bool failed_in_pack = WEXITSTATUS(status) != 0;
      ASSERT_TRUE(door.Wait()) << trigger.name << ", step " << step;
      if (!testing::PathExists(seen + ".users")) continue;  // the door never had to wait
      if (failed_in_pack) {
        ++errors;
        // Whole files as they were, or whole files as packed: never half of each.
        const std::vector<std::uint8_t> users_seen = testing::ReadBytes(seen + ".users");
        const std::vector<std::uint8_t> questions_seen = testing::ReadBytes(seen + ".questions");
        const bool as_before = users_seen == users_before && questions_seen == questions_before;
        const bool as_packed = users_seen == expected.users && questions_seen == expected.questions;
        EXPECT_TRUE(as_before || as_packed) << trigger.name << ": write error at step " << step;
        errors_seen += as_before;
      }
      std::filesystem::remove(seen + ".users");
      std::filesystem::remove(seen + ".questions");
      ASSERT_EQ(night_.RunHere(), 0) << trigger.name << ", step " << step;
      ASSERT_EQ(night_.Leftovers(), expected) << trigger.name << ": write error at step " << step;
    }
    EXPECT_GT(errors, 5) << trigger.name;
    EXPECT_GE(errors_seen, trigger.least_errors_seen) << trigger.name;
    all_errors += errors;
  }
  RecordProperty("write_errors", all_errors);
}

// A new base in each format: the door's writes and the pack step do not depend on what the
// base held.
std::vector<Night> NewBases() {
  std::vector<Night> nights;
  for (std::uint8_t format : testing::kMessageBaseFormats) nights.push_back({format, false});
  return nights;
}

INSTANTIATE_TEST_SUITE_P(Nights, StopInThePackTest, ::testing::ValuesIn(NewBases()),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot
