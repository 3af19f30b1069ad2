// One maintenance night recorded through the file layer, and every tree a power cut at any
// point of it can leave (unflushed writes lost, kept in part or torn at sectors; new, removed
// and renamed names lost until their directory is flushed).  The next night run on each of them
// must leave what one uninterrupted night leaves: the same data files and BBS users, each
// expired question reported exactly once, no journal, exit code 0; a journal whose last entry
// the cut tore included.  Nights that post to a
// message base are tried in every format (message_formats.h), with a new base and with one
// that holds messages; a night without a base moves the expired questions without reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>

#include "capture_stdout.h"
#include "maintenance/backup_files.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/maintenance_run.h"
#include "night_tree.h"
#include "power_cut.h"

namespace kvot {
namespace {

using testing::NightOutcome;
using testing::NightTree;

using testing::Night;

std::vector<Night> Nights() {
  std::vector<Night> nights = {{testing::kNoMessageBase, false}};
  for (const Night& night : testing::EveryNight()) nights.push_back(night);
  return nights;
}

class PowerCutNightTest : public testing::DiskNightTest {};

TEST_P(PowerCutNightTest, TheNextNightOnEveryTreeAPowerCutLeavesEndsAsOneUninterruptedNight) {
  night_.Write();
  const std::string root = night_.tree().root();
  testing::Recording recording;
  {
    testing::FileRecorder recorder(root);
    ASSERT_EQ(night_.RunHere(), 0);
    recorder.Stop();
    recording = recorder.recording();
  }
  EXPECT_TRUE(recording.outside.empty());
  const NightOutcome expected = night_.Leftovers();
  ASSERT_FALSE(expected.journal_left);
  if (GetParam().format != testing::kNoMessageBase) {
    ASSERT_EQ(expected.reports.size(), 2u);
  }

  std::size_t failing = 0;
  std::size_t differing_data_files = 0;
  std::size_t torn_journals = 0;  // states whose journal's last entry is torn
  std::ostringstream first_failures;
  // The log is not judged: each of its unflushed writes would only multiply the states.
  const std::size_t states = testing::PowerCutStates(
      recording, {.always_kept = {"logs/ZTK.LOG"}}, [&](const testing::PowerCutState& state) {
        testing::Materialize(state, root);
        if (const auto journal = state.files.find("kvot/KVOTZTK.JNL");
            journal != state.files.end()) {
          const JournalContents contents = DecodeJournal(journal->second);
          torn_journals += contents.sound_length < contents.file_length;
        }
        const int code = night_.RunHere();
        const NightOutcome outcome = night_.Leftovers();
        const bool data_files_differ = outcome.users != expected.users ||
                                       outcome.questions != expected.questions ||
                                       outcome.bbs_users != expected.bbs_users;
        if (code != 0 || outcome != expected) {
          if (failing < 5) {
            first_failures << "\n  exit " << code << " after " << state.description << ": "
                           << ::testing::PrintToString(outcome);
          }
          ++failing;
          differing_data_files += data_files_differ;
        }
        return true;
      });
  EXPECT_EQ(failing, 0u) << failing << " of " << states
                         << " states fail; the first:" << first_failures.str();
  EXPECT_EQ(differing_data_files, 0u);
  EXPECT_GT(states, 50u);
  // A cut while an entry was being appended: it is cut off, and the night goes on.
  EXPECT_GT(torn_journals, 0u);
  RecordProperty("events", static_cast<int>(recording.events.size()));
  RecordProperty("states", static_cast<int>(states));
  RecordProperty("failing_states", static_cast<int>(failing));
}

INSTANTIATE_TEST_SUITE_P(Nights, PowerCutNightTest, ::testing::ValuesIn(Nights()),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

using testing::Night;
using testing::NightOutcome;

// `ztk --undo` after a night, recorded, and every tree a power cut during it can leave: the
// recovery at boot must leave both data files as they were before the undo or both restored
// from the backup pair, which stays as it is, and the next night posts no report again.
class PowerCutUndoTest : public testing::DiskNightTest {
 protected:
  int Run(bool undo, bool recover) {
    testing::CaptureStdout quiet;
    Screen screen;
    RunOptions options;
    options.mode = recover ? RunMode::kRecoverOnly : undo ? RunMode::kUndo : RunMode::kNight;
    RunContext run(night_.env(), screen, std::move(options));
    return RunMaintenance(run, {night_.tree().ConfigPath()});
  }
};

TEST_P(PowerCutUndoTest, EveryTreeAPowerCutInTheUndoLeavesIsRecoveredToTheFilesBeforeOrAfterIt) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome night = night_.Leftovers();
  // The door since: a user gone, a vote on a live question.
  std::vector<std::uint8_t> users = testing::ReadBytes(night_.tree().UserVotePath());
  users[0] = 1;
  testing::WriteBytes(night_.tree().UserVotePath(), users);
  const std::vector<std::uint8_t> questions = testing::ReadBytes(night_.tree().QuestionPath());
  BackupPair pair;
  ASSERT_EQ(ReadBackupPair(testing::Disk(), night_.tree().root() + "/kvot/", &pair), 0);
  ASSERT_EQ(pair.state, BackupPair::State::kWhole);
  ASSERT_NE(pair.users, users);

  const std::string root = night_.tree().root();
  testing::Recording recording;
  {
    testing::FileRecorder recorder(root);
    ASSERT_EQ(Run(/*undo=*/true, /*recover=*/false), 0);
    recorder.Stop();
    recording = recorder.recording();
  }
  ASSERT_EQ(testing::ReadBytes(night_.tree().UserVotePath()), pair.users);
  ASSERT_EQ(testing::ReadBytes(night_.tree().QuestionPath()), pair.questions);

  std::size_t failing = 0;
  std::size_t restored = 0;
  std::size_t untouched = 0;
  std::ostringstream first_failures;
  const std::size_t states = testing::PowerCutStates(
      recording, {.always_kept = {"logs/ZTK.LOG"}}, [&](const testing::PowerCutState& state) {
        testing::Materialize(state, root);
        std::ostringstream failure;
        const int recovered = Run(/*undo=*/false, /*recover=*/true);
        const std::vector<std::uint8_t> users_now =
            testing::ReadBytes(night_.tree().UserVotePath());
        const std::vector<std::uint8_t> questions_now =
            testing::ReadBytes(night_.tree().QuestionPath());
        const bool is_restored = users_now == pair.users && questions_now == pair.questions;
        const bool is_untouched = users_now == users && questions_now == questions;
        restored += is_restored;
        untouched += is_untouched;
        BackupPair left;
        ReadBackupPair(testing::Disk(), root + "/kvot/", &left);
        if (recovered != 0) failure << " recovery exit " << recovered;
        if (!is_restored && !is_untouched) failure << " data files of neither";
        if (left.state != BackupPair::State::kWhole || left.users != pair.users ||
            left.questions != pair.questions) {
          failure << " the pair changed";
        }
        if (testing::PathExists(night_.JournalPath())) failure << " a journal left";
        const int next = night_.RunHere();
        if (next != 0 || night_.Reports() != night.reports) failure << " the next night differs";
        if (!failure.str().empty()) {
          if (failing < 5)
            first_failures << "\n  after " << state.description << ":" << failure.str();
          ++failing;
        }
        return true;
      });
  EXPECT_EQ(failing, 0u) << failing << " of " << states
                         << " states fail; the first:" << first_failures.str();
  EXPECT_GT(restored, 0u);
  EXPECT_GT(untouched, 0u);
  EXPECT_GT(states, 10u);
  RecordProperty("states", static_cast<int>(states));
}

INSTANTIATE_TEST_SUITE_P(Nights, PowerCutUndoTest,
                         ::testing::Values(Night{testing::kJamFormat, false},
                                           Night{testing::kHudsonFormat, true}),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot
