// The Hudson Message Base under concurrent use: the write lock at byte 406 of MSGINFO.BBS held
// by another node (another process, so on disk), counters re-read under the lock, and saves that
// fail half-way (in memory).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hudson_test_support.h"
#include "msgbase/hudson_base.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kvot::msg {
namespace {

using kvot::testing::LockHolder;
using kvot::testing::RecordingSleeper;
using testing::Bytes;
using testing::HudsonDirectory;
using testing::TestMessage;
using testing::Where;

// The last name of a host path.
std::string BaseName(const std::string& path) {
  // A path without a slash is returned whole; "/base/MSGTXT.BBS" has its last slash at 5 and gives
  // "MSGTXT.BBS".
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class HudsonLockingTest : public ::testing::Test {
 protected:
  // Whether another handle could take the write lock now (and gives it back).
  bool LockIsFree() {
    // The probe needs a handle of its own, as the base's handle may be the one that holds the
    // lock. A lock it takes ends with `other` at the return, so the probe can be repeated within a
    // test.
    kvot::File other(dir_.files());
    // A file that cannot be opened counts as locked, so a missing MSGINFO.BBS cannot pass for a
    // released lock.
    if (other.OpenExisting(dir_.File("MSGINFO.BBS"), kReadWriteDenyNone) != 0) return false;
    return other.LockRegion(HudsonMessageBase::kLockOffset, HudsonMessageBase::kLockLength) ==
           dos::kOk;
  }

  HudsonDirectory dir_;
};

// A base on disk, whose lock another process can hold.
class HudsonLockedElsewhereTest : public ::testing::Test {
 protected:
  HudsonDirectory dir_{Where::kDisk};
};

TEST_F(HudsonLockedElsewhereTest, ALockThatCannotBeHadLeavesTheLockViolationAsTheLastError) {
  RecordingSleeper sleeper;
  // Only the sleeper differs from the directory's own environment, so the waits between attempts
  // go to an object the test holds.
  Env env{dir_.files(), dir_.env().clock, sleeper};
  auto base = dir_.Open(7, env);
  // The lock is taken after the base was opened, so it is the save that meets it and not the
  // opening.
  LockHolder holder(dir_.File("MSGINFO.BBS"), HudsonMessageBase::kLockOffset,
                    HudsonMessageBase::kLockLength);
  ASSERT_TRUE(holder.locked());
  // Save answers with the message base's own code, while LastError keeps the DOS error beneath it.
  // LockBase called directly only says false, so there LastError is the way to learn the reason.
  EXPECT_EQ(testing::Save(*base, TestMessage{}), HudsonMessageBase::kLockError);
  EXPECT_EQ(base->LastError(), dos::kLockViolation);
  EXPECT_FALSE(base->LockBase());
  EXPECT_EQ(base->LastError(), dos::kLockViolation);
}

TEST_F(HudsonLockedElsewhereTest, SaveWaitsForAnotherNodeThatReleasesInTime) {
  kvot::testing::CountingRealSleeper sleeper;
  Env env{dir_.files(), dir_.env().clock, sleeper};
  auto base = dir_.Open(7, env);
  // The holder lets go after 300 ms, so the sleeper here has to let real time pass or the retries
  // would run out first.
  LockHolder holder(dir_.File("MSGINFO.BBS"), HudsonMessageBase::kLockOffset,
                    HudsonMessageBase::kLockLength, /*hold_ms=*/300);
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(testing::Save(*base, TestMessage{}), 0);
  EXPECT_GE(sleeper.calls(), 1) << "the save had to wait";
  // Fewer sleeps than kRetryCount mean that the lock was had before the attempts were used up.
  EXPECT_LT(sleeper.calls(), static_cast<int>(kRetryCount));
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  kvot::File other(dir_.files());
  ASSERT_EQ(other.OpenExisting(dir_.File("MSGINFO.BBS"), kReadWriteDenyNone), 0);
  EXPECT_EQ(other.LockRegion(HudsonMessageBase::kLockOffset, HudsonMessageBase::kLockLength), 0)
      << "the lock is free again";
}

TEST_F(HudsonLockingTest, CountersAreReadAgainUnderTheLock) {
  // Both objects open an empty base. If `second` numbered its message from the counters it met at
  // opening, it would take 1 again; reading them under the lock gives it 2, and `first`, which had
  // left off at 1, then gets 3.
  auto first = dir_.Open(7);
  auto second = dir_.Open(9);  // opened before the first one saves
  ASSERT_EQ(testing::Save(*first, TestMessage{}), 0);
  ASSERT_EQ(testing::Save(*second, TestMessage{}), 0);
  ASSERT_EQ(testing::Save(*first, TestMessage{}), 0);
  EXPECT_EQ(second->GetMsgNumber(), 2);
  EXPECT_EQ(first->GetMsgNumber(), 3);
  EXPECT_EQ(first->GetPosition(), 2);
  const HudsonInfo info = testing::InfoOf(dir_.Read("MSGINFO.BBS"));
  EXPECT_EQ(info.HighestNumber(), 3);
  EXPECT_EQ(info.MessageCount(), 3);
  EXPECT_EQ(info.BoardCount(7), 2);
  EXPECT_EQ(info.BoardCount(9), 1);
  // Positions count from 0 and each of these messages fills one text block, so the third message
  // is record 2 and starts at block 2.
  EXPECT_EQ(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 2).FirstBlock(), 2);
  EXPECT_TRUE(LockIsFree());
}

TEST_F(HudsonLockingTest, TheCallersLockCoversSeveralSaves) {
  auto base = dir_.Open(7);
  const Bytes info_before = dir_.Read("MSGINFO.BBS");
  ASSERT_TRUE(base->LockBase());
  ASSERT_TRUE(base->LockBase()) << "already locked";
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  // The object's counters in memory have moved on to 2 although the file still shows the old ones,
  // so the second save can follow the first before anything is written back.
  EXPECT_EQ(base->GetMsgNumber(), 2);
  EXPECT_FALSE(LockIsFree());
  EXPECT_EQ(dir_.Read("MSGINFO.BBS"), info_before) << "the counters go back at UnlockBase";
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(testing::InfoOf(dir_.Read("MSGINFO.BBS")).MessageCount(), 2);
  EXPECT_TRUE(base->UnlockBase()) << "not locked";
}

TEST_F(HudsonLockingTest, CloseBaseReleasesAHeldLock) {
  auto base = dir_.Open(7);
  ASSERT_TRUE(base->LockBase());
  // The lock is checked through another handle because LockBase also returns true on an object
  // that already holds it, and so would not show whether it was released.
  EXPECT_FALSE(LockIsFree());
  EXPECT_EQ(base->CloseBase(), 0);
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(base->OpenBase(), 0);
  EXPECT_TRUE(base->LockBase());
}

TEST_F(HudsonLockingTest, ALockWhoseCountersCannotBeReadIsGivenBack) {
  auto base = dir_.Open(7);
  // The lock byte at 406 now lies past the end of the file. It can still be locked there, so what
  // fails is the reading of the counters after it, and the lock already taken has to be given
  // back.
  testing::Truncate(dir_, "MSGINFO.BBS", 100);
  // Taken after the truncation: the refused save must not fill up or rewrite the short MSGINFO.BBS
  // either.
  const auto before = dir_.Snapshot();
  EXPECT_FALSE(base->LockBase());
  EXPECT_EQ(base->LastError(), dos::kReadPastEnd);
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(testing::Save(*base, TestMessage{}), HudsonMessageBase::kLockError);
  EXPECT_EQ(dir_.Snapshot(), before);
  EXPECT_TRUE(LockIsFree());
}

// Fails the first write to one file with a full disk, after `partial` bytes of it were written.
FaultFileSystem::WriteFault FailFirstWriteTo(const std::string& file, std::size_t partial,
                                             int* failures) {
  // The file name is copied into the function, but the count is reached through the pointer, so
  // the caller's `failures` must live until the fault is taken out again.
  return [file, partial, failures](const std::string& host_path, std::uint64_t, std::size_t,
                                   std::size_t* bytes_before_failure) {
    // Returning 0 lets the write go through. After the first failure this holds for the chosen
    // file as well, so whatever is written while the save is undone is not disturbed.
    if (*failures > 0 || !NamesEqualIgnoringCase(BaseName(host_path), file)) return 0;
    ++*failures;
    *bytes_before_failure = partial;
    return ENOSPC;
  };
}

TEST_F(HudsonLockingTest, AFailedSaveRemovesTheExportListItCreated) {
  // The save of an echo mail message creates ECHOMAIL.BBS; whichever step fails, the list goes.
  for (const char* file : {"MSGTXT.BBS", "ECHOMAIL.BBS"}) {
    HudsonDirectory dir;
    auto base = dir.Open(7);
    TestMessage message;
    // Echo mail without `echo_pending` is saved first, so that the snapshot holds one message and
    // no ECHOMAIL.BBS.
    message.mail_kind = kEchoMail;
    ASSERT_EQ(testing::Save(*base, message), 0) << file;
    const auto before = dir.Snapshot();

    message.echo_pending = true;
    int failures = 0;
    dir.files().SetWriteFault(FailFirstWriteTo(file, 100, &failures));
    EXPECT_EQ(testing::Save(*base, message), dos::kDiskWriteError) << file;
    dir.files().SetWriteFault(nullptr);
    // Shows that the fault was really met at the file named by this row.
    EXPECT_EQ(failures, 1) << file;
    EXPECT_EQ(dir.Snapshot(), before) << file << ": no list, every file as before";
    EXPECT_EQ(base->CheckFiles(), 0) << file;

    ASSERT_EQ(testing::Save(*base, message), 0) << file;
    EXPECT_EQ(base->GetPosition(), 1) << file;
    EXPECT_EQ(testing::HeaderOf(dir.Read("MSGHDR.BBS"), 1).FirstBlock(), 1) << file;
    // The list holds the record position, 1, and not the message number, which is 2 here.
    EXPECT_EQ(testing::WordsOf(dir.Read("ECHOMAIL.BBS")), (std::vector<std::uint16_t>{1})) << file;
  }
}

TEST_F(HudsonLockingTest, PartialRecordsGoEvenWhenTheSaveFailsAfterThem) {
  // A stopped save left parts of records after the whole ones: the next save cuts them off
  // first, and a failure after that leaves the base as the cut left it.
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  // Taken before the garbage is added, so the comparison after the failed save passes only if the
  // partial records and the one index byte written are all gone.
  const auto whole = dir_.Snapshot();
  testing::AppendGarbage(dir_, "MSGHDR.BBS", 50, 0x5A);
  testing::AppendGarbage(dir_, "MSGTXT.BBS", 17, 0x6B);
  ASSERT_EQ(base->CheckFiles(), 0);
  int failures = 0;
  dir_.files().SetWriteFault(FailFirstWriteTo("MSGIDX.BBS", 1, &failures));
  EXPECT_EQ(testing::Save(*base, TestMessage{}), dos::kDiskWriteError);
  dir_.files().SetWriteFault(nullptr);
  EXPECT_EQ(dir_.Snapshot(), whole);

  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  // Leftover bytes would push the second header off its record boundary and make the size more
  // than two records.
  EXPECT_EQ(dir_.Read("MSGHDR.BBS").size(), 2 * HudsonHeader::kSize)
      << "a save starts after the whole records";
  EXPECT_EQ(testing::HeaderOf(dir_.Read("MSGHDR.BBS"), 1).FirstBlock(), 1);
}

TEST_F(HudsonLockingTest, AFailedSaveUnderTheCallersLockLeavesTheLockToTheCaller) {
  auto base = dir_.Open(7);
  ASSERT_EQ(testing::Save(*base, TestMessage{}), 0);
  const auto before = dir_.Snapshot();
  ASSERT_TRUE(base->LockBase());
  int failures = 0;
  dir_.files().SetWriteFault(FailFirstWriteTo("MSGTXT.BBS", 0, &failures));
  EXPECT_EQ(testing::Save(*base, TestMessage{}), dos::kDiskWriteError);
  dir_.files().SetWriteFault(nullptr);
  EXPECT_FALSE(LockIsFree());
  EXPECT_EQ(base->GetTotalMessages(), 1) << "the counters in memory are not advanced";
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_TRUE(LockIsFree());
  // UnlockBase comes before this snapshot, so it also covers the counters given back after the
  // failed save.
  EXPECT_EQ(dir_.Snapshot(), before);
}

}  // namespace
}  // namespace kvot::msg
