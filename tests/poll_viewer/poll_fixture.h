// The poll tree on a fixed day (1 May 2026), with a clock set to it and a sleeper that only
// counts handed in, for the tests that run the poll viewer in this process.  The tree is in
// memory, behind a wrapper that a test may watch the changes through; the tests of locks that
// another process holds have it on disk.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "poll_tree.h"
#include "poll_viewer/poll_reading.h"
#include "test_support.h"

namespace kvot::testing {

class PollFixture : public ::testing::Test {
 protected:
  explicit PollFixture(bool on_disk = false)
      : clock_({.year = 2026, .month = 5, .day = 1, .hour = 4, .minute = 30}),
        on_disk_(on_disk),
        files_(on_disk ? Disk() : watched_) {}

  void SetUp() override {
    tree_ = on_disk_ ? std::make_unique<PollTree>(Today(clock_))
                     : std::make_unique<PollTree>(files_, "/bbs", Today(clock_));
    tree_->Write();
  }

  // What kvotpoll reads: the door's lock retry of 5 retries of 3 x 500 ms.
  PollBoard Read() {
    LockRetry retry(sleeper_);
    retry.SetLockRetry(5, 3);
    return ReadPollBoard(env_, tree_->ConfigPath(), retry);
  }

  FakeClock clock_;
  RecordingSleeper sleeper_;
  MemoryFileSystem memory_;
  FaultFileSystem watched_{memory_};
  bool on_disk_;
  FileSystem& files_;
  Env env_{files_, clock_, sleeper_};
  std::unique_ptr<PollTree> tree_;
};

}  // namespace kvot::testing
