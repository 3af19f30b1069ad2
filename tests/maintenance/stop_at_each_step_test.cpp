// A maintenance run stopped at each of its file steps in turn (every write, cut, flush and
// delete), by a kill, by a failing step, by a short write or by the break key, and then run
// again: the second run must leave the door's and the BBS's files exactly as one uninterrupted
// run does, with every report in the message base once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include "bbs_tree.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/question_report.h"
#include "msgbase/message_base.h"
#include "platform/calendar.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

enum class Stop { kKill, kFail, kShortWrite, kBreak };

const char* Name(Stop stop) {
  switch (stop) {
    case Stop::kKill:
      return "kill";
    case Stop::kFail:
      return "failing step";
    case Stop::kShortWrite:
      return "short write";
    case Stop::kBreak:
      return "break key";
  }
  return "";
}

// What a run leaves behind.
struct Outcome {
  std::vector<std::uint8_t> users;
  std::vector<std::uint8_t> questions;
  std::vector<std::uint8_t> bbs_users;
  std::vector<std::string> reports;  // the subject line of each report in the base, sorted
  bool journal_left = false;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.users.size() << " user bytes, " << outcome.questions.size()
       << " question bytes, reports:";
  for (const std::string& report : outcome.reports) *out << " [" << report << "]";
  *out << (outcome.journal_left ? ", journal left" : "");
}

class StopAtEachStepTest : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  StopAtEachStepTest()
      : clock_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        time_(&clock_, &sleeper_) {}

  // A tree in which every task has work: a user to purge, users to flag, two expired questions
  // to post between live ones, votes that move when the file closes up.
  void WriteTree() {
    std::filesystem::remove_all(tree_.root() + "/msgbase");
    std::filesystem::create_directories(tree_.root() + "/msgbase/fido");
    std::filesystem::remove(tree_.root() + "/kvot/KVOTZTK.JNL");
    std::filesystem::remove(tree_.LogPath());
    tree_.door_users = {testing::DoorUser("Zed Zimmer", {1, 2, 4}),
                        testing::DoorUser("Eve Departed", {1}),
                        testing::DoorUser("Alice Walker", {3, 4})};
    const std::int32_t long_ago = DaysSince1600({1995, 1, 1});
    tree_.questions = {testing::Question("Expired A"), testing::Question("Modems", 1),
                       testing::Question("Expired B"), testing::Question("Pizza")};
    tree_.questions[0].SetStartDate(long_ago);
    tree_.questions[2].SetStartDate(long_ago);
    tree_.bbs_users.clear();
    tree_.index.clear();
    tree_.AddBbsUser("Alice Walker");
    tree_.AddBbsUser("Zed Zimmer");
    tree_.AddBbsUser("Carol King");
    tree_.config.SetDaysToRun(30);
    tree_.config.SetOldQuestionFormat(GetParam());
    tree_.config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
    tree_.config.Set(ConfigRecord::kJamPath, tree_.root() + "/msgbase/oldquest");
    tree_.config.Set(ConfigRecord::kFidoPath, tree_.root() + "/msgbase/fido/");
    tree_.Write();
  }

  int RunHere() {
    Screen screen;
    RunContext run(screen);
    return RunMaintenance(run, {tree_.ConfigPath()});
  }

  // Runs maintenance in a child process in which `arrange` installs its hooks first; the
  // child's status as waitpid gives it.
  int RunInChild(const std::function<void()>& arrange) {
    const pid_t child = ::fork();
    if (child == 0) {
      arrange();
      ::_exit(RunHere());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  // Runs maintenance in a child process, stopped at file step `step` (counted from 1).
  int RunStoppedAt(Stop stop, int step) {
    return RunInChild([stop, step] {
      // Shared by both hooks, which live on after this function returns.
      struct Progress {
        int steps = 0;
        bool short_write = false;
      };
      const auto progress = std::make_shared<Progress>();
      SetWriteFaultHook(
          [progress](const std::string&, std::uint64_t, std::size_t size, std::size_t* before) {
            if (!std::exchange(progress->short_write, false)) return 0;
            *before = size / 2;
            return dos::kDiskWriteError;
          });
      SetFileStepHook([progress, stop, step](FileStep kind, const std::string&) {
        if (++progress->steps != step) return 0;
        switch (stop) {
          case Stop::kKill:
            ::raise(SIGKILL);
            break;
          case Stop::kFail:
            return dos::kDiskWriteError;
          case Stop::kShortWrite:
            if (kind != FileStep::kWrite) return dos::kDiskWriteError;
            progress->short_write = true;
            break;
          case Stop::kBreak:
            SetBreakRequested(true);
            break;
        }
        return 0;
      });
    });
  }

  // The subject line of every report in the configured base.
  std::vector<std::string> Reports() {
    std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(GetParam());
    base->SetBasePath(GetParam() == 2 ? tree_.config.JamPath() : tree_.config.FidoPath());
    std::vector<std::string> reports;
    if (!base->BaseExists() || base->OpenBase() != 0) return reports;
    for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      if (base->GetFromName() != kReportSender) continue;
      base->LoadText();
      base->NextTextLine(msg::kMaxLineLength);
      reports.push_back(base->NextTextLine(msg::kMaxLineLength));
    }
    base->CloseBase();
    // A report whose save failed is posted by the next run, after the others.
    std::sort(reports.begin(), reports.end());
    return reports;
  }

  Outcome Leftovers() {
    return {.users = testing::ReadBytes(tree_.UserVotePath()),
            .questions = testing::ReadBytes(tree_.QuestionPath()),
            .bbs_users = testing::ReadBytes(tree_.UsersPath()),
            .reports = Reports(),
            .journal_left = testing::PathExists(tree_.root() + "/kvot/KVOTZTK.JNL")};
  }

  testing::BbsTree tree_;
  testing::FakeClock clock_;
  testing::RecordingSleeper sleeper_;
  testing::ScopedTime time_;
};

TEST_P(StopAtEachStepTest, TheNextRunEndsAsOneUninterruptedRun) {
  WriteTree();
  int steps = 0;
  SetFileStepHook([&](FileStep, const std::string&) {
    ++steps;
    return 0;
  });
  ASSERT_EQ(RunHere(), 0);
  SetFileStepHook(nullptr);
  const Outcome expected = Leftovers();
  ASSERT_EQ(expected.reports.size(), 2u);
  ASSERT_EQ(expected.questions.size(), 2 * QuestionRecord::kSize);
  ASSERT_GT(steps, 10);

  for (Stop stop : {Stop::kKill, Stop::kFail, Stop::kShortWrite, Stop::kBreak}) {
    for (int step = 1; step <= steps; ++step) {
      WriteTree();
      RunStoppedAt(stop, step);
      ASSERT_EQ(RunHere(), 0) << Name(stop) << " at step " << step;
      ASSERT_EQ(Leftovers(), expected) << Name(stop) << " at step " << step;
    }
  }
}

TEST_P(StopAtEachStepTest, WhatTheDoorWritesAfterAStopInThePackStepIsKept) {
  const struct {
    const char* name;
    FileStep kind;
    const char* file;
  } cases[] = {
      {"stopped before the files were written", FileStep::kWrite, "KVOT1.DAT"},
      {"stopped while the files were flushed", FileStep::kSync, "KVOT1.DAT"},
      {"stopped while the journal was removed", FileStep::kDelete, "KVOTZTK.JNL"},
  };
  for (const auto& c : cases) {
    WriteTree();
    tree_.AddBbsUser("Newcomer");
    tree_.Write();
    const int status = RunInChild([&c] {
      SetFileStepHook([&c](FileStep kind, const std::string& path) {
        if (kind == c.kind && path.ends_with(c.file)) ::raise(SIGKILL);
        return 0;
      });
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    ASSERT_TRUE(testing::PathExists(tree_.root() + "/kvot/KVOTZTK.JNL")) << c.name;

    // Before the next run the door adds a user, who voted on the last question.
    std::vector<std::uint8_t> users = testing::ReadBytes(tree_.UserVotePath());
    const std::size_t questions =
        testing::ReadBytes(tree_.QuestionPath()).size() / QuestionRecord::kSize;
    const UserVoteRecord newcomer = testing::DoorUser("Newcomer", {static_cast<int>(questions)});
    users.insert(users.end(), newcomer.bytes().begin(), newcomer.bytes().end());
    testing::WriteBytes(tree_.UserVotePath(), users);

    ASSERT_EQ(RunHere(), 0) << c.name;
    const std::vector<UserVoteRecord> kept = tree_.ReadDoorUsers();
    EXPECT_EQ(testing::NamesOf(kept),
              (std::vector<std::string>{"Alice Walker", "Newcomer", "Zed Zimmer"}))
        << c.name;
    // Pizza, the last question, is the second after packing; the vote moved with it.
    EXPECT_EQ(kept[1].Vote(2), 0x10 + static_cast<int>(questions)) << c.name;
    EXPECT_EQ(Reports().size(), 2u) << c.name;
    EXPECT_FALSE(testing::PathExists(tree_.root() + "/kvot/KVOTZTK.JNL")) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, StopAtEachStepTest, ::testing::Values(2, 3),
                         [](const auto& info) { return info.param == 2 ? "Jam" : "Fido"; });

}  // namespace
}  // namespace kvot
