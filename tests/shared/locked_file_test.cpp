#include "shared/locked_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

namespace kvot {
namespace {

// Offset and length are each a byte count cut to 16 bits, whose high byte then moves up into the
// upper word. For 811 = 0x032B that gives 0x0003002B = 196651; 30 records of 1424 bytes are 42720
// = 0xA6E0, which gives 0x00A600E0 = 10879200.
TEST(LockRegionTest, WorkedValues) {
  const struct {
    std::uint32_t start, count;
    std::uint16_t record_size;
    LockRegion expected;
  } cases[] = {
      {1, 1, 811, {196651, 196651}},               // the configuration file
      {1, 30, 1424, {327824, 10879200}},           // a question file of 30 records
      {1, 10, 67, {67, 131230}},                   // a user file of 10 records
      {1, 0, 1424, {327824, 0}},                   // an empty question file
      {1, 1000, 67, {67, 0x10000 * 0x05 + 0xB8}},  // 67000 = 0x105B8: the low 16 bits only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordLockRegion(c.start, c.count, c.record_size), c.expected)
        << c.start << "," << c.count << "," << c.record_size;
  }
}

// A sleeper that runs an action once the waiting has reached a given total.
class ActionSleeper final : public Sleeper {
 public:
  ActionSleeper(unsigned long after_ms, std::function<void()> action)
      : after_ms_(after_ms), action_(std::move(action)) {}
  void SleepMilliseconds(unsigned ms) override {
    total_ += ms;
    ++calls_;
    if (action_ && total_ >= after_ms_) {
      action_();
      // Cleared so that the action runs once; later sleeps only count. A sleeper built with
      // nullptr does nothing but count from the start.
      action_ = nullptr;
    }
  }
  unsigned long total() const { return total_; }
  int calls() const { return calls_; }

 private:
  unsigned long after_ms_;
  std::function<void()> action_;
  unsigned long total_ = 0;
  int calls_ = 0;
};

class LockRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBytes(files_, path_, std::vector<std::uint8_t>(811, 0));
    ASSERT_EQ(file_.Open(path_, 811, kOpenReadWrite), dos::kOk);
    ASSERT_EQ(other_.OpenExisting(path_, 2), dos::kOk);
  }

  // The door's retry of 5 retries of 3 x 500 ms, waiting with `sleeper`.
  static LockRetry DoorRetry(Sleeper& sleeper) {
    LockRetry retry(sleeper);
    retry.SetLockRetry(5, 3);
    return retry;
  }

  // Two handles of one file in memory: their locks exclude each other as those of the door on
  // another node do.
  MemoryFileSystem files_;
  const std::string path_ = "/KVOT.CFG";
  RecordFile file_{files_};
  File other_{files_};
};

TEST_F(LockRecordsTest, FreeRegionIsLockedAtOnce) {
  ActionSleeper sleeper(0, nullptr);
  EXPECT_TRUE(LockRecords(file_, 1, 1, DoorRetry(sleeper)));
  EXPECT_EQ(sleeper.calls(), 0);
  EXPECT_EQ(other_.LockRegion(196651, 1), dos::kLockViolation);  // the odd region is held
  EXPECT_EQ(other_.LockRegion(0, 811), dos::kOk);                // the data itself is not
  EXPECT_TRUE(UnlockRecords(file_, 1, 1));
  EXPECT_FALSE(UnlockRecords(file_, 1, 1));
}

TEST_F(LockRecordsTest, HeldForAMinuteGivesUpAfterSixAttemptsAndNineSeconds) {
  ASSERT_EQ(other_.LockRegion(196651, 196651), dos::kOk);
  ActionSleeper sleeper(0, nullptr);
  EXPECT_FALSE(LockRecords(file_, 1, 1, DoorRetry(sleeper)));
  EXPECT_EQ(sleeper.calls(), 18);  // 6 attempts, 3 x 500 ms after each
  EXPECT_EQ(sleeper.total(), 9000u);
}

TEST_F(LockRecordsTest, HeldForFourSecondsSucceedsOnTheFourthAttempt) {
  ASSERT_EQ(other_.LockRegion(196651, 196651), dos::kOk);
  // Attempts at 0, 1.5 and 3 seconds fail; the holder lets go at 4 seconds.
  ActionSleeper sleeper(4000, [&] { other_.UnlockRegion(196651, 196651); });
  EXPECT_TRUE(LockRecords(file_, 1, 1, DoorRetry(sleeper)));
  EXPECT_EQ(sleeper.total(), 4500u);
}

TEST_F(LockRecordsTest, UnlockWithAnotherCountNamesAnotherRegion) {
  ActionSleeper sleeper(0, nullptr);
  ASSERT_TRUE(LockRecords(file_, 1, 10, DoorRetry(sleeper)));
  EXPECT_FALSE(UnlockRecords(file_, 1, 9));
  EXPECT_TRUE(UnlockRecords(file_, 1, 10));
}

TEST(LockRetryTest, ThreeRetriesOfOneUnitUntilSet) {
  MemoryFileSystem files;
  testing::WriteBytes(files, "/KVOT.CFG", std::vector<std::uint8_t>(811, 0));
  RecordFile file(files);
  File other(files);
  ASSERT_EQ(file.Open("/KVOT.CFG", 811, kOpenReadWrite), dos::kOk);
  ASSERT_EQ(other.OpenExisting("/KVOT.CFG", 2), dos::kOk);
  ASSERT_EQ(other.LockRegion(196651, 196651), dos::kOk);
  testing::RecordingSleeper sleeper;
  const LockRetry start_up(sleeper);
  EXPECT_FALSE(LockRecords(file, 1, 1, start_up));
  EXPECT_EQ(sleeper.sleeps(), std::vector<unsigned>(4, 500));  // 4 attempts, one unit each
}

}  // namespace
}  // namespace kvot
