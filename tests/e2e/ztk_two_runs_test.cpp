// Two ztk started at the same moment on one BBS (cron and the timer, or a run by hand at the
// hour of the nightly one): one waits for the other's run lock, so every report is posted once
// and the BBS users get the flags one run gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "maintenance/run_lock.h"
#include "message_formats.h"
#include "msgbase/message_base.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run_log.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 12;

// A tree in which every task has work: a user to purge, users to flag, two expired questions.
std::unique_ptr<testing::BbsTree> NightTree(std::uint8_t format) {
  auto tree = std::make_unique<testing::BbsTree>();
  const LocalDateTime now = SystemClock().Now();
  const std::int32_t long_ago = DaysSince1600({now.year, now.month, now.day}) - 200;
  tree->door_users = {testing::DoorUser("Zed Zimmer", {1, 2, 4}),
                      testing::DoorUser("Eve Departed", {1}),
                      testing::DoorUser("Alice Walker", {3, 4})};
  tree->questions = {testing::Question("Expired A"), testing::Question("Modems", 1),
                     testing::Question("Expired B"), testing::Question("Pizza")};
  tree->questions[0].SetStartDate(long_ago);
  tree->questions[2].SetStartDate(long_ago);
  for (const char* name : {"Alice Walker", "Zed Zimmer", "Carol King", "Dave Newman"}) {
    tree->AddBbsUser(name);
  }
  tree->config.SetDaysToRun(30);
  tree->config.SetOldQuestionFormat(format);
  fs::create_directories(tree->root() + "/msgbase/fido");
  tree->config.SetHudsonBoard(7);
  tree->config.Set(ConfigRecord::kHudsonPath, tree->root() + "/msgbase/");
  tree->config.Set(ConfigRecord::kJamPath, tree->root() + "/msgbase/oldquest");
  tree->config.Set(ConfigRecord::kFidoPath, tree->root() + "/msgbase/fido/");
  tree->Write();
  return tree;
}

// The number of reports of ztk's in the tree's base, by the subject line's text.
std::map<std::string, int> Reports(const testing::BbsTree& tree) {
  const ConfigRecord& config = tree.config;
  const std::uint8_t format = config.OldQuestionFormat();
  std::unique_ptr<msg::MessageBase> base = msg::CreateMessageBase(kvot::testing::RealEnv(), format);
  base->SetBasePath(msg::MessageBasePath(format, config.HudsonBoard(), config.HudsonPath(),
                                         config.JamPath(), config.FidoPath()));
  std::map<std::string, int> reports;
  if (!base->BaseExists() || base->OpenBase() != 0) return reports;
  for (base->SeekFrom(1); base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    base->LoadText();
    base->NextTextLine(msg::kMaxLineLength);
    ++reports[base->NextTextLine(msg::kMaxLineLength)];
  }
  base->CloseBase();
  return reports;
}

class ZtkTwoRunsTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ZtkTwoRunsTest, TwoRunsStartedAtOneMomentDoTheWorkOfOne) {
  // What one run leaves.
  const std::unique_ptr<testing::BbsTree> single = NightTree(GetParam());
  const testing::ProcessResult alone =
      testing::RunProcess({testing::ZtkPath(), single->ConfigPath()});
  ASSERT_EQ(alone.exit_code, 0) << alone.standard_output;
  const std::map<std::string, int> reports = Reports(*single);
  ASSERT_EQ(reports.size(), 2u);
  const std::vector<std::uint8_t> flagged = testing::ReadBytes(single->UsersPath());

  // The pairs run side by side, each pair in a tree of its own.  The run lock is held until
  // both runs of every pair wait for it, so that the two come to it together; then they race
  // for it.
  std::vector<std::unique_ptr<testing::BbsTree>> trees;
  std::vector<File> holders;
  holders.reserve(kPairs);
  for (int pair = 0; pair < kPairs; ++pair) {
    trees.push_back(NightTree(GetParam()));
    File& holder = holders.emplace_back(testing::Disk());
    ASSERT_EQ(holder.OpenExisting(trees.back()->UserVotePath(), 2), dos::kOk);
    ASSERT_EQ(holder.LockRegion(kRunLockOffset, 1), dos::kOk);
  }
  std::vector<std::unique_ptr<testing::ChildProcess>> runs;
  for (const auto& tree : trees) {
    for (int run = 0; run < 2; ++run) {
      runs.push_back(std::make_unique<testing::ChildProcess>(
          std::vector<std::string>{testing::ZtkPath(), tree->ConfigPath()}));
    }
  }
  for (const auto& run : runs) ASSERT_TRUE(run->AwaitTimedWait());
  for (File& holder : holders) holder.Close();
  for (int pair = 0; pair < kPairs; ++pair) {
    const testing::BbsTree& tree = *trees[static_cast<std::size_t>(pair)];
    for (int run = 0; run < 2; ++run) {
      const testing::ProcessResult result = runs[static_cast<std::size_t>(2 * pair + run)]->Wait();
      EXPECT_EQ(result.exit_code, 0) << "pair " << pair << "\n"
                                     << testing::ReadText(tree.LogPath());
    }
    EXPECT_EQ(Reports(tree), reports) << "pair " << pair;
    EXPECT_EQ(testing::ReadBytes(tree.UsersPath()), flagged) << "pair " << pair;
    EXPECT_EQ(testing::ReadBytes(tree.UserVotePath()), testing::ReadBytes(single->UserVotePath()))
        << "pair " << pair;
    EXPECT_EQ(testing::ReadBytes(tree.QuestionPath()), testing::ReadBytes(single->QuestionPath()))
        << "pair " << pair;
    // Both runs had begun before either got the run lock (each waited for it above), and the
    // second one's record follows the first one's whole: its header waited for the lock too.
    const std::vector<std::string> log = tree.LogLines();
    std::size_t second_header = 0;
    std::size_t first_pack = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
      if (second_header == 0 && log[i].starts_with(" Daily Maintenance for : ")) second_header = i;
      if (first_pack == 0 && log[i] == "        Maintenance Task 4.     Packing Data Files.") {
        first_pack = i;
      }
    }
    EXPECT_NE(second_header, 0u) << "pair " << pair;
    EXPECT_GT(second_header, first_pack) << "pair " << pair;
  }
  RecordProperty("pairs", kPairs);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZtkTwoRunsTest, ::testing::ValuesIn(testing::kMessageBaseFormats),
                         [](const auto& info) { return testing::FormatName(info.param); });

}  // namespace
}  // namespace kvot
