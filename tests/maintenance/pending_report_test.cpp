// A report whose posting the journal names as pending (POSP, no POST yet) when the run stopped:
// the next run looks for it in the base above the highest number the entry names, moves the
// question without posting again when the report is there whole, and posts it when it is not,
// or only a torn copy is.  Also in a JAM area whose message numbers are above 2^31.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/maintenance_journal.h"
#include "msgbase/hudson_records.h"
#include "night_tree.h"
#include "platform/dos_error.h"
#include "stopped_run.h"

namespace kvot {
namespace {

using testing::NightOutcome;
using testing::NightTree;
using testing::Stop;

// What a stop left of the posting the journal names as pending.
enum class Pending {
  kNone,      // no posting is pending
  kNotSaved,  // its report is not in the base
  kSaved,     // its report is in the base: the save landed, its POST did not
};

Pending PendingPosting(NightTree& night) {
  JournalContents journal;
  if (ReadJournal(night.files(), night.JournalPath(), &journal) != dos::kOk ||
      journal.pending.empty()) {
    return Pending::kNone;
  }
  const auto high_before = static_cast<std::uint32_t>(journal.pending.back().high_before);
  const std::vector<std::uint32_t> numbers = night.ReportNumbers();
  const bool saved =
      std::any_of(numbers.begin(), numbers.end(),
                  [high_before](std::uint32_t number) { return number > high_before; });
  return saved ? Pending::kSaved : Pending::kNotSaved;
}

// The kills a night is stopped by: at each step of its postings but the flushes (a kill just
// before a flush leaves the files of one just after it).
std::vector<int> KillSteps(NightTree& night) {
  night.Write();
  const std::vector<testing::TakenStep> steps = night.StepsOf([&] { return night.RunHere(); });
  std::vector<int> kills;
  for (int step : night.PostingSteps(steps)) {
    if (steps[static_cast<std::size_t>(step - 1)].kind != FileStep::kSync) kills.push_back(step);
  }
  return kills;
}

void KillAt(NightTree& night, int step) {
  night.Write();
  night.RunStoppedAt(Stop::kKill, step, [&night] { return night.RunHere(); });
}

class PendingReportTest : public testing::NightTest {
 protected:
  NightOutcome Uninterrupted() {
    night_.Write();
    EXPECT_EQ(night_.RunHere(), 0);
    return night_.Leftovers();
  }
};

class HighNumberedAreaTest : public PendingReportTest {};

TEST_P(HighNumberedAreaTest, AReportSavedAboveTwoToThe31BeforeItsPostIsNotPostedAgain) {
  const NightOutcome expected = Uninterrupted();
  const std::uint32_t first_report =
      GetParam().jam_base_number + (GetParam().earlier_messages ? 2 : 0);
  ASSERT_EQ(night_.ReportNumbers(), (std::vector<std::uint32_t>{first_report, first_report + 1}));
  ASSERT_GT(first_report, 2147483648u);

  int saved = 0;
  int not_saved = 0;
  for (int step : KillSteps(night_)) {
    KillAt(night_, step);
    const Pending pending = PendingPosting(night_);
    saved += pending == Pending::kSaved;
    not_saved += pending == Pending::kNotSaved;
    const std::string where = "kill at step " + std::to_string(step);
    ASSERT_EQ(night_.RunHere(), 0) << where;
    ASSERT_EQ(night_.Leftovers(), expected) << where;
    EXPECT_EQ(night_.ReportNumbers(), (std::vector<std::uint32_t>{first_report, first_report + 1}))
        << where;
  }
  // Both reports, each stopped before its save landed and after.
  EXPECT_GE(saved, 2);
  EXPECT_GE(not_saved, 2);
  RecordProperty("saved_before_their_post", saved);
  RecordProperty("pending_before_their_save", not_saved);
}

// Other software removed the areas' first 4294967279 messages.
INSTANTIATE_TEST_SUITE_P(Nights, HighNumberedAreaTest,
                         ::testing::Values(testing::Night{testing::kJamFormat, false, 4294967280u},
                                           testing::Night{testing::kJamFormat, true, 4294967280u}),
                         [](const auto& info) { return testing::NightName(info.param); });

// Cuts off the end of the last report's text, as a file system that lost it, or a program
// that cut the file, would leave it: the last *.MSG file and the .jdt lose their last bytes,
// MSGTXT.BBS its last block.
void CutTheLastReport(NightTree& night) {
  const ConfigRecord& config = night.tree().config;
  std::string path;
  std::uint64_t cut = 40;
  switch (night.format()) {
    case testing::kHudsonFormat:
      path = config.HudsonPath() + std::string(msg::kHudsonTextFile);
      cut = msg::kHudsonBlockSize;
      break;
    case testing::kJamFormat:
      path = config.JamPath() + ".jdt";
      break;
    case testing::kFidoFormat:
      path = config.FidoPath() + std::to_string(night.ReportNumbers().back()) + ".msg";
      break;
  }
  std::unique_ptr<OpenFile> file;
  ASSERT_EQ(night.files().Open(path, {.access = OpenRequest::Access::kReadWrite}, &file), 0)
      << path;
  NameFacts facts;
  ASSERT_EQ(file->Facts(&facts), 0) << path;
  ASSERT_GT(facts.size, cut) << path;
  ASSERT_EQ(file->Truncate(facts.size - cut), 0) << path;
}

class TornReportTest : public PendingReportTest {};

TEST_P(TornReportTest, ATornCopyIsPassedOverAndTheReportIsPostedOnceWhole) {
  const NightOutcome expected = Uninterrupted();
  // The first stop that leaves a report saved but not confirmed.
  int stop = 0;
  for (int step : KillSteps(night_)) {
    KillAt(night_, step);
    if (PendingPosting(night_) == Pending::kSaved) {
      stop = step;
      break;
    }
  }
  ASSERT_NE(stop, 0) << "no stop leaves a report saved before its POST";
  const std::size_t before = night_.Reports().size();
  ASSERT_NO_FATAL_FAILURE(CutTheLastReport(night_));

  ASSERT_EQ(night_.RunHere(), 0);
  NightOutcome outcome = night_.Leftovers();
  // What is left of the torn copy: shown as damaged, read as a text cut short (its own blocks
  // and nothing of another message's), or cut off by the next save.
  const auto torn = std::partition(
      outcome.reports.begin(), outcome.reports.end(), [&expected](const std::string& report) {
        return std::find(expected.reports.begin(), expected.reports.end(), report) !=
               expected.reports.end();
      });
  const std::vector<std::string> left(torn, outcome.reports.end());
  outcome.reports.erase(torn, outcome.reports.end());
  std::sort(outcome.reports.begin(), outcome.reports.end());
  // The base counts the torn copy it keeps.
  outcome.counted -= static_cast<std::int32_t>(left.size());
  const std::string where = "kill at step " + std::to_string(stop) + ", " + std::to_string(before) +
                            " reports in the base, the last one cut";
  EXPECT_EQ(outcome, expected) << where;
  EXPECT_LE(left.size(), 1u) << where;
  for (const std::string& copy : left) {
    // Its last line may end where the text was cut.
    const std::string kept = copy.substr(0, copy.size() - (copy.ends_with('\n') ? 1 : 0));
    const bool cut_short =
        std::any_of(expected.reports.begin(), expected.reports.end(),
                    [&kept](const std::string& whole) { return whole.starts_with(kept); });
    EXPECT_TRUE(copy.starts_with("damaged message") || cut_short) << where << ": " << copy;
  }
}

INSTANTIATE_TEST_SUITE_P(Nights, TornReportTest, ::testing::ValuesIn(testing::EveryNight()),
                         [](const auto& info) { return testing::NightName(info.param); });

}  // namespace
}  // namespace kvot
