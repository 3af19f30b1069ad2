// A posting into each format stopped at each of its file steps (every write, cut, flush,
// delete, link, new file and directory flush), by a kill or by a failing step, and then a second
// posting stopped at each of its steps in turn, and then a posting that runs to its end: after each
// stop every reader reads the base as it was before the stopped posting or with its message
// whole, and the last posting works, leaving every report that was saved exactly once.  Each
// format is tried on a new base and on a base that holds messages.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "posted_base.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::BaseView;
using testing::DirectoryFiles;

using kvot::testing::Stop;

// The base in memory: a kill at a step freezes the tree as the kill left it.
class StoppedSaveTest : public testing::PostedBaseTest {
 protected:
  std::uint16_t Post(const std::string& subject) {
    return testing::PostReport(env(), format(), directory(), subject);
  }
  BaseView Read() { return testing::ReadBase(env(), format(), directory()); }

  int CountSteps(const std::string& subject) {
    return testing::CountPostingSteps(env(), format(), directory(), subject);
  }

  // Posts `subject` stopped at file step `step` (from 1): killed there, or that step failing.
  void PostStopped(Stop stop, int step, const std::string& subject) {
    testing::PostStoppedAt(env(), stop, format(), directory(), subject, step);
  }

  // Whether `view` is `before`, or `before` with `subject` after it.
  static bool AsBeforeOrWith(const BaseView& view, const BaseView& before,
                             const std::string& subject) {
    if (view == before) return true;
    BaseView with = before;
    with.subjects.push_back(subject);
    return view == with;
  }

  void CheckEveryStopOfTheSecondPosting(const std::string& at) {
    const DirectoryFiles stopped = testing::TakeFiles(files(), directory());
    const BaseView first = Read();
    const int steps = CountSteps("Second");
    for (int step = 1; step <= steps + 1; ++step) {
      ++second_stops_;
      SCOPED_TRACE(at + ", then the second posting killed at its step " + std::to_string(step));
      testing::PutFiles(files(), directory(), stopped);
      PostStopped(Stop::kKill, step, "Second");
      const BaseView second = Read();
      ASSERT_TRUE(AsBeforeOrWith(second, first, "Second")) << second;
      ASSERT_EQ(Post("Third"), 0);
      BaseView last = second;
      last.subjects.push_back("Third");
      ASSERT_EQ(Read(), last);
      ASSERT_EQ(testing::Leftovers(files(), format(), directory()), std::vector<std::string>{});
    }
    testing::PutFiles(files(), directory(), stopped);
  }

  int second_stops_ = 0;
};

TEST_P(StoppedSaveTest, EveryStopLeavesTheBaseAsBeforeOrWithTheMessageWhole) {
  ASSERT_NO_FATAL_FAILURE(PostEarlier());
  const DirectoryFiles start = testing::TakeFiles(files(), directory());
  const BaseView before = Read();
  ASSERT_TRUE(before.problems.empty()) << before;
  const int steps = CountSteps("First");
  ASSERT_GT(steps, 3);

  for (Stop stop : {Stop::kKill, Stop::kFail}) {
    for (int step = 1; step <= steps + 1; ++step) {
      const std::string at = std::string(stop == Stop::kKill ? "killed" : "failing") + " at step " +
                             std::to_string(step) + " of " + std::to_string(steps);
      SCOPED_TRACE(at);
      testing::PutFiles(files(), directory(), start);
      PostStopped(stop, step, "First");
      const BaseView after = Read();
      ASSERT_TRUE(AsBeforeOrWith(after, before, "First")) << after;
      if (stop == Stop::kKill) {
        ASSERT_NO_FATAL_FAILURE(CheckEveryStopOfTheSecondPosting(at));
      }
      ASSERT_EQ(Post("Second"), 0);
      BaseView last = after;
      last.subjects.push_back("Second");
      ASSERT_EQ(Read(), last);
      ASSERT_EQ(testing::Leftovers(files(), format(), directory()), std::vector<std::string>{});
    }
  }
  std::cout << testing::FormatName(format())
            << (GetParam().with_messages ? " with messages" : " new") << ": " << steps
            << " file steps, " << 2 * (steps + 1) << " first stops, " << second_stops_
            << " second stops\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, StoppedSaveTest, testing::EveryStart(), testing::StartName);

}  // namespace
}  // namespace kvot::msg
