// MSGINFO.BBS's counters behind the messages another program saved (a power cut after it
// appended them, before its counters reached the disk): a save counts them again from the
// index before it takes a number, so it never takes one the index holds, its report is read
// back once by every reader and the counters come out right; where the index does not let them
// be counted again, the save is refused and nothing changes.  The same after a stop or a power
// cut at each step of such a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/hudson_base.h"
#include "platform/clock.h"
#include "posted_base.h"
#include "power_cut.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using testing::BaseView;
using testing::DirectoryFiles;
using testing::kHudsonFormat;
using Subjects = std::vector<std::string>;

constexpr int kBoard = 7;  // the board of testing::PostReport

// The base in memory; its changes are stopped and recorded through the tree's FaultFileSystem.
class HudsonCountersTest : public ::testing::Test {
 public:  // for the rows' set-ups
  HudsonCountersTest()
      : tree_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}) {}

  // Two messages saved, A and B; `counted_` holds the counters they left.
  void SetUp() override {
    testing::PutFiles(files(), root(), {});
    ASSERT_EQ(Post("A"), 0);
    ASSERT_EQ(Post("B"), 0);
    counted_ = Info();
  }

  Env& env() { return tree_.env(); }
  FaultFileSystem& files() { return tree_.files(); }
  const std::string& root() const { return tree_.path(); }
  std::string File(const std::string& name) const { return root() + "/" + name; }
  std::vector<std::uint8_t> Bytes(const std::string& name) {
    return testing::BytesOf(files(), File(name));
  }
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    testing::WriteBytesTo(files(), File(name), bytes);
  }
  std::uint16_t Post(const std::string& subject) {
    return testing::PostReport(env(), kHudsonFormat, root(), subject);
  }
  BaseView Read() { return testing::ReadBase(env(), kHudsonFormat, root()); }

  HudsonInfo Info() { return HudsonInfo::Decode(Bytes("MSGINFO.BBS")); }
  void PutInfo(const HudsonInfo& info) {
    WriteBytes("MSGINFO.BBS", std::vector<std::uint8_t>(info.bytes().begin(), info.bytes().end()));
  }
  // Sets the number of the message of header record `record` in its header, in its index
  // record, or in both.
  void SetHeaderNumber(std::size_t record, std::uint16_t number) {
    SetWord("MSGHDR.BBS", record * HudsonHeader::kSize, number);
  }
  void SetIndexNumber(std::size_t record, std::uint16_t number) {
    SetWord("MSGIDX.BBS", record * HudsonIndexRecord::kSize, number);
  }
  void Renumber(std::size_t record, std::uint16_t number) {
    SetHeaderNumber(record, number);
    SetIndexNumber(record, number);
  }
  void SetWord(const std::string& name, std::size_t offset, std::uint16_t value) {
    std::vector<std::uint8_t> bytes = Bytes(name);
    ASSERT_LE(offset + 2, bytes.size()) << name;
    EncodeFixed16(&bytes[offset], value);
    WriteBytes(name, bytes);
  }

  // The counters a base whose readers see `subjects` has, its last message numbered
  // `highest`: every message counted, all of them on the board.
  void ExpectCountersOf(const Subjects& subjects, std::uint16_t highest) {
    const HudsonInfo info = Info();
    EXPECT_EQ(info.HighestNumber(), highest);
    EXPECT_EQ(info.MessageCount(), subjects.size());
    EXPECT_EQ(info.BoardCount(kBoard), subjects.size());
  }

  testing::MemoryTree tree_;
  HudsonInfo counted_;
};

// Another program saved C and D after A and B; its counters did not reach the disk.
void TwoMessagesPastTheCounters(HudsonCountersTest& t) {
  ASSERT_EQ(t.Post("C"), 0);
  ASSERT_EQ(t.Post("D"), 0);
  t.PutInfo(t.counted_);
}

TEST_F(HudsonCountersTest, CountersBehindTheMessagesAreCountedAgainBeforeTheSave) {
  const struct {
    const char* row;
    std::function<void(HudsonCountersTest&)> leave;
    Subjects seen_before;  // what the readers see before the save
    std::uint16_t number;  // the number the save takes
    Subjects seen_after;
  } cases[] = {
      {"two messages past the counters (more headers than counted)",
       TwoMessagesPastTheCounters,
       {"A", "B"},
       5,
       {"A", "B", "C", "D", "Report"}},
      {"fewer messages counted than the index lists",
       [](HudsonCountersTest& t) {
         HudsonInfo info = t.counted_;
         info.SetMessageCount(1);
         info.SetBoardCount(kBoard, 1);
         t.PutInfo(info);
       },
       {"A", "B"},
       3,
       {"A", "B", "Report"}},
      {"an index number above the highest, not the next one",
       [](HudsonCountersTest& t) {
         ASSERT_EQ(t.Post("C"), 0);
         t.Renumber(2, 10);
         t.PutInfo(t.counted_);
       },
       {"A", "B"},
       11,
       {"A", "B", "C", "Report"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    SetUp();
    c.leave(*this);
    const BaseView before = Read();
    EXPECT_EQ(before.subjects, c.seen_before);
    EXPECT_TRUE(before.problems.empty()) << before;

    ASSERT_EQ(Post("Report"), 0);
    const BaseView after = Read();
    EXPECT_EQ(after.subjects, c.seen_after) << after;
    EXPECT_TRUE(after.problems.empty()) << after;
    ExpectCountersOf(c.seen_after, c.number);
    EXPECT_EQ(testing::Leftovers(files(), kHudsonFormat, root()), Subjects{});
    // The next save follows on.
    ASSERT_EQ(Post("Next"), 0);
    Subjects next = c.seen_after;
    next.push_back("Next");
    EXPECT_EQ(Read().subjects, next);
    ExpectCountersOf(next, static_cast<std::uint16_t>(c.number + 1));
  }
}

TEST_F(HudsonCountersTest, CountersThatCannotBeCountedAgainRefuseTheSave) {
  const struct {
    const char* row;
    std::function<void(HudsonCountersTest&)> leave;
  } cases[] = {
      // Raising HighestNumber would let readers see a message that is not one.
      {"an index number above the highest whose header holds another",
       [](HudsonCountersTest& t) {
         ASSERT_EQ(t.Post("C"), 0);
         ASSERT_EQ(t.Post("D"), 0);
         t.SetHeaderNumber(2, 9);
         t.PutInfo(t.counted_);
       }},
      // Raising it would hide C and D behind B's number.
      {"numbers that do not rise",
       [](HudsonCountersTest& t) {
         ASSERT_EQ(t.Post("C"), 0);
         ASSERT_EQ(t.Post("D"), 0);
         t.Renumber(1, 9);
       }},
      // The blocks a save keeps for a last text that another program cut short are made only
      // for a save that goes on: made, they would let readers take D for whole.
      {"numbers that do not rise, and D's text cut short",
       [](HudsonCountersTest& t) {
         ASSERT_EQ(t.Post("C"), 0);
         ASSERT_EQ(t.Post("D"), 0);
         t.Renumber(1, 9);
         std::vector<std::uint8_t> text = t.Bytes("MSGTXT.BBS");
         ASSERT_GE(text.size(), kHudsonBlockSize);
         text.resize(text.size() - kHudsonBlockSize);
         t.WriteBytes("MSGTXT.BBS", text);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    SetUp();
    c.leave(*this);
    const DirectoryFiles taken = testing::TakeFiles(files(), root());
    const BaseView before = Read();
    EXPECT_EQ(Post("Report"), HudsonMessageBase::kCountersBehind);
    EXPECT_EQ(testing::TakeFiles(files(), root()), taken) << "nothing is written";
    EXPECT_EQ(Read(), before);
    EXPECT_NE(HudsonMessageBase::Create(env())->ErrorText(HudsonMessageBase::kCountersBehind), "");
  }
}

// A base that reads whole, its messages `subjects`.
BaseView Whole(const Subjects& subjects) { return BaseView{.subjects = subjects, .problems = {}}; }

// Whether `view` is what a stopped save over TwoMessagesPastTheCounters may leave: the base as
// it was, with its counters counted again, or with the message whole as well.
bool AsBeforeCountedOrWith(const BaseView& view, const std::string& subject) {
  return view == Whole({"A", "B"}) || view == Whole({"A", "B", "C", "D"}) ||
         view == Whole({"A", "B", "C", "D", subject});
}

TEST_F(HudsonCountersTest, EveryStopOfASaveThatCountsAgainLeavesTheReportOnceAtMost) {
  TwoMessagesPastTheCounters(*this);
  const DirectoryFiles start = testing::TakeFiles(files(), root());
  const int steps = testing::CountPostingSteps(env(), kHudsonFormat, root(), "Killed");
  ASSERT_GT(steps, 3);
  for (int step = 1; step <= steps + 1; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
    testing::PutFiles(files(), root(), start);
    testing::PostStoppedAt(env(), kvot::testing::Stop::kKill, kHudsonFormat, root(), "Killed",
                           step);
    const BaseView stopped = Read();
    ASSERT_TRUE(AsBeforeCountedOrWith(stopped, "Killed")) << stopped;
    ASSERT_EQ(Post("After"), 0);
    Subjects expected =
        std::max(stopped.subjects, Subjects{"A", "B", "C", "D"},
                 [](const Subjects& a, const Subjects& b) { return a.size() < b.size(); });
    expected.push_back("After");
    ASSERT_EQ(Read(), Whole(expected));
    ExpectCountersOf(expected, static_cast<std::uint16_t>(expected.size()));
    ASSERT_EQ(testing::Leftovers(files(), kHudsonFormat, root()), Subjects{});
  }
}

TEST_F(HudsonCountersTest, NorDoesAPowerCutAtAnyMomentOfIt) {
  TwoMessagesPastTheCounters(*this);
  kvot::testing::Recording recording;
  {
    kvot::testing::FileRecorder recorder(root(), files());
    ASSERT_EQ(Post("Report"), 0);
    recorder.Stop();
    recording = recorder.recording();
  }
  const std::size_t states =
      kvot::testing::PowerCutStates(recording, {}, [&](const kvot::testing::PowerCutState& state) {
        SCOPED_TRACE(state.description);
        kvot::testing::Materialize(state, files(), root());
        const BaseView cut = Read();
        const bool returned = state.events_done == recording.events.size();
        EXPECT_TRUE(AsBeforeCountedOrWith(cut, "Report")) << cut;
        if (returned) {
          EXPECT_EQ(cut.subjects.size(), 5u) << "once the save had returned 0";
        }
        EXPECT_EQ(Post("Next"), 0);
        Subjects expected = cut.subjects.size() < 4 ? Subjects{"A", "B", "C", "D"} : cut.subjects;
        expected.push_back("Next");
        EXPECT_EQ(Read(), Whole(expected));
        ExpectCountersOf(expected, static_cast<std::uint16_t>(expected.size()));
        EXPECT_EQ(testing::Leftovers(files(), kHudsonFormat, root()), Subjects{});
        return !HasFailure();
      });
  EXPECT_GT(states, 1u);
}

}  // namespace
}  // namespace kvot::msg
