// A posting into each format cut off by a power cut after each of its file changes, in every way
// the disk can then hold what was not flushed yet (writes lost, kept in part or torn at
// sectors, names not yet flushed lost): every reader reads the base as it was or with the
// message whole, and the next posting works, leaving every report that was saved exactly once.
// Once the posting has returned 0, no power cut loses its message.  The same for the posting
// after one that was killed at each of its steps, which first cuts off what that one left.
// Each format is tried on a new base and on a base that holds messages.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "posted_base.h"
#include "power_cut.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::BaseView;

// In memory: the recorder watches the tree's fault wrapper, and each state is laid out in the
// memory behind it.
class PowerCutSaveTest : public testing::PostedBaseTest {
 protected:
  const std::string& root() const { return directory(); }

  // Records a posting of `subject` into the base as it is now, and tries every state a power
  // cut can leave of it: the readers read the base as before or with the message whole (only
  // the latter once the posting has returned 0), and a posting after that works, leaving each
  // report once and nothing of the cut one.  The number of states.
  std::size_t CheckEveryPowerCut(const std::string& subject) {
    const BaseView before = testing::ReadBase(env(), format(), root());
    EXPECT_TRUE(before.problems.empty()) << before;
    BaseView with = before;
    with.subjects.push_back(subject);

    kvot::testing::Recording recording;
    {
      kvot::testing::FileRecorder recorder(root(), tree_.files());
      EXPECT_EQ(testing::PostReport(env(), format(), root(), subject), 0);
      recorder.Stop();
      recording = recorder.recording();
    }
    EXPECT_TRUE(recording.outside.empty());

    const std::size_t states = kvot::testing::PowerCutStates(
        recording, {}, [&](const kvot::testing::PowerCutState& state) {
          SCOPED_TRACE(state.description);
          kvot::testing::Materialize(state, tree_.memory(), root());
          const BaseView after = testing::ReadBase(env(), format(), root());
          const bool returned = state.events_done == recording.events.size();
          if (!after.problems.empty()) ++unreadable_;
          EXPECT_TRUE(after.problems.empty()) << after;
          EXPECT_TRUE(after == with || (after == before && !returned))
              << after << (returned ? " once the posting had returned 0" : "");

          EXPECT_EQ(testing::PostReport(env(), format(), root(), "Next"), 0) << "the next posting";
          BaseView expected = after;
          expected.subjects.push_back("Next");
          const BaseView next = testing::ReadBase(env(), format(), root());
          if (next != expected) ++lost_or_doubled_;
          EXPECT_EQ(next, expected);
          EXPECT_EQ(testing::Leftovers(files(), format(), root()), std::vector<std::string>{});
          return !HasFailure();
        });
    EXPECT_GT(states, 1u);
    return states;
  }

  int unreadable_ = 0;
  int lost_or_doubled_ = 0;
};

TEST_P(PowerCutSaveTest, NoStateLosesOrDoublesAReportOrLeavesTheBaseUnreadable) {
  ASSERT_NO_FATAL_FAILURE(PostEarlier());
  const std::size_t states = CheckEveryPowerCut("First");
  EXPECT_EQ(unreadable_, 0);
  EXPECT_EQ(lost_or_doubled_, 0);
  std::cout << Description() << ": " << states << " power-cut states of a posting\n";
}

TEST_P(PowerCutSaveTest, NorDoesAPowerCutInThePostingAfterAKilledOne) {
  // The posting after a killed one cuts off what the killed one left: a power cut during that
  // must not lose more, nor leave the base unreadable.
  ASSERT_NO_FATAL_FAILURE(PostEarlier());
  const testing::DirectoryFiles start = testing::TakeFiles(files(), root());
  const int steps = testing::CountPostingSteps(env(), format(), root(), "Killed");
  std::size_t states = 0;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("the posting before killed at its step " + std::to_string(step));
    testing::PutFiles(files(), root(), start);
    testing::PostKilledAt(env(), format(), root(), "Killed", step);
    states += CheckEveryPowerCut("After");
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_EQ(unreadable_, 0);
  EXPECT_EQ(lost_or_doubled_, 0);
  std::cout << Description() << ": " << states << " power-cut states of postings after one of "
            << steps << " kills\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, PowerCutSaveTest, testing::EveryStart(), testing::StartName);

}  // namespace
}  // namespace kvot::msg
