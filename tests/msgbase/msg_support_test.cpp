/*
 * Runs the record, range-lock and block routines against files held in memory and checks the
 * result code, the bytes left in the file and how often a write or wait was repeated. Write errors
 * come from a hook set with SetWriteFault: it is asked on each write attempt and returns 0 to let
 * it through or a host errno to fail it. Lock waits go through a sleeper passed in by the test, so
 * the retry limit is reached without real waiting. One test instead uses a file on disk, a second
 * process and real time. The fixtures build on RecordFileTest, whose memory tree is new for each
 * test.
 */
#include "msgbase/msg_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using kvot::testing::RecordingSleeper;
using testing::MemoryTree;

// Counts up from `first` and wraps at 256, so neighbouring bytes differ and a read from a wrong
// offset shows. Bytes(300)[255] is 0, because 1 + 255 no longer fits in a byte.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// A sleeper that runs an action after a given number of waits.
class ActionSleeper final : public Sleeper {
 public:
  ActionSleeper(int after_calls, std::function<void()> action)
      : after_calls_(after_calls), action_(std::move(action)) {}
  void SleepMilliseconds(unsigned ms) override {
    sleeps_.push_back(ms);
    // The wait is recorded before the comparison, so with after_calls 3 the action runs inside the
    // third wait and the next lock attempt already sees its effect. It runs once, as later counts
    // no longer match.
    if (action_ && static_cast<int>(sleeps_.size()) == after_calls_) action_();
  }
  const std::vector<unsigned>& sleeps() const { return sleeps_; }

 private:
  int after_calls_;
  std::function<void()> action_;
  std::vector<unsigned> sleeps_;
};

// The files in memory, whose writes the tests fail through the tree's hooks.
class RecordFileTest : public ::testing::Test {
 protected:
  FaultFileSystem& files() { return dir_.files(); }

  MemoryTree dir_;
};

TEST_F(RecordFileTest, OpenExistingReturnsTheResult) {
  RecordFile file(files());
  EXPECT_EQ(OpenExisting(file, dir_.File("MISSING.BBS"), 3, kReadWriteDenyNone).code(),
            dos::kFileNotFound);
  EXPECT_EQ(OpenExisting(file, dir_.File("NODIR/MSGIDX.BBS"), 3, kReadWriteDenyNone).code(),
            dos::kPathNotFound);

  dir_.WriteBytes(dir_.File("MSGIDX.BBS"), Bytes(9));
  ASSERT_TRUE(OpenExisting(file, dir_.File("msgidx.bbs"), 3, kReadWriteDenyNone).ok());
  EXPECT_EQ(file.record_size(), 3);
}

TEST_F(RecordFileTest, EachOpenTakesTheModeItIsGiven) {
  dir_.WriteBytes(dir_.File("DATA"), Bytes(8));
  RecordFile reader(files()), writer(files()), refused(files());
  ASSERT_TRUE(OpenExisting(reader, dir_.File("DATA"), 4, kReadOnlyDenyNone).ok());
  // `reader` is still open here, so this also relies on both modes letting other handles share the
  // file.
  ASSERT_TRUE(OpenExisting(writer, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  EXPECT_EQ(WriteRecords(reader, Bytes(4, 9), 1).code(), dos::kAccessDenied);
  EXPECT_TRUE(WriteRecords(writer, Bytes(4, 9), 1).ok());
  EXPECT_EQ(OpenExisting(refused, dir_.File("DATA"), 4, 67).code(), dos::kBadAccessCode);
}

TEST_F(RecordFileTest, ShortReadIsNotAnError) {
  dir_.WriteBytes(dir_.File("DATA"), Bytes(10));
  RecordFile file(files());
  ASSERT_TRUE(OpenExisting(file, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  std::array<std::uint8_t, 20> buffer{};
  std::uint32_t got = 99;
  EXPECT_TRUE(ReadRecords(file, buffer, 5, &got).ok());
  // Ten bytes hold two whole 4-byte records; the two bytes over are not counted.
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(buffer[7], 8);
  EXPECT_TRUE(ReadRecords(file, buffer, 5, &got).ok());
  // Less than one record is left, yet the call still succeeds. A caller finds the end by looking
  // at the count, not at the result.
  EXPECT_EQ(got, 0u);
}

TEST_F(RecordFileTest, BufferTooSmallForTheCountReadsAndWritesNothing) {
  dir_.WriteBytes(dir_.File("DATA"), Bytes(40));
  RecordFile file(files());
  ASSERT_TRUE(OpenExisting(file, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  std::array<std::uint8_t, 7> buffer{};
  // Starts at 99 so that the 0 below must have been set by the refused call itself.
  std::uint32_t got = 99;
  EXPECT_EQ(ReadRecords(file, buffer, 2, &got).code(), dos::kInvalidFunction);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 7>{}));
  // The buffer is all zeros and the file is not, so even a partial write would show in the
  // comparison that follows. Two records need 8 bytes and the buffer has 7.
  EXPECT_EQ(WriteRecords(file, buffer, 2).code(), dos::kInvalidFunction);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("DATA")), Bytes(40));
}

TEST_F(RecordFileTest, WriteIsRepeatedFromTheSamePlaceWhileAccessIsDenied) {
  dir_.WriteBytes(dir_.File("DATA"), std::vector<std::uint8_t>(8, 0));
  RecordFile file(files());
  ASSERT_TRUE(OpenExisting(file, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  // Positions count records, not bytes: 1 is byte 4 here, and the position 2 checked after the
  // write is the end of the file.
  ASSERT_EQ(file.Seek(1), 0);
  int calls = 0;
  // The first two attempts are refused after part of the record went out.
  files().SetWriteFault([&](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    // Each refused attempt has already moved one byte out. If a repeat went on from there instead
    // of seeking back to byte 4, the third attempt would start at byte 6 and shift the record.
    if (++calls > 2) return 0;
    *before = 1;
    return EACCES;  // the host's "access denied"
  });
  const std::vector<std::uint8_t> record = {0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_TRUE(WriteRecords(file, record, 1).ok());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(file.position(), 2u);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("DATA")),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST_F(RecordFileTest, AccessDeniedIsTriedAtMost150Times) {
  dir_.WriteBytes(dir_.File("DATA"), std::vector<std::uint8_t>(8, 0));
  RecordFile file(files());
  ASSERT_TRUE(OpenExisting(file, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  int calls = 0;
  files().SetWriteFault([&](const std::string&, std::uint64_t, std::size_t, std::size_t*) {
    ++calls;
    return EACCES;  // the host's "access denied"
  });
  EXPECT_EQ(WriteRecords(file, Bytes(4), 1).code(), dos::kAccessDenied);
  // The limit counts the first attempt too, so there are 149 repeats. WriteRecords takes no
  // sleeper, unlike LockRange.
  EXPECT_EQ(calls, 150);
}

TEST_F(RecordFileTest, OtherWriteErrorsAreNotRepeated) {
  dir_.WriteBytes(dir_.File("DATA"), std::vector<std::uint8_t>(8, 0));
  RecordFile file(files());
  ASSERT_TRUE(OpenExisting(file, dir_.File("DATA"), 4, kReadWriteDenyNone).ok());
  int calls = 0;
  files().SetWriteFault([&](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    ++calls;
    *before = 2;
    return ENOSPC;  // a full disk
  });
  EXPECT_EQ(WriteRecords(file, Bytes(4), 1).code(), dos::kDiskWriteError);
  // A full disk is reported after the first attempt, although two bytes of the record had gone out
  // by then.
  EXPECT_EQ(calls, 1);
}

// Holds two handles on one file: `file_` is the one under test and `other_` plays the program
// competing for the lock.
class LockRangeTest : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    path_ = dir_.File("MSGINFO.BBS");
    // The data takes offsets 0 to 405, so the byte at 406 that the tests lock lies just past the
    // end. Locking it needs no data there.
    dir_.WriteBytes(path_, std::vector<std::uint8_t>(406, 0));
    ASSERT_TRUE(OpenExisting(file_, path_, 406, kReadWriteDenyNone).ok());
    ASSERT_EQ(other_.OpenExisting(path_, kReadWriteDenyNone), 0);
  }

  std::string path_;
  // Both handles use the file system inside `dir_`. As members of the derived class they are built
  // after it and destroyed before it.
  RecordFile file_{files()};
  File other_{files()};
};

TEST_F(LockRangeTest, FreeRegionIsLockedAtOnce) {
  RecordingSleeper sleeper;
  EXPECT_EQ(LockRange(sleeper, file_, 406, 1), 0);
  EXPECT_TRUE(sleeper.sleeps().empty());
  EXPECT_EQ(other_.LockRegion(406, 1), dos::kLockViolation);
  EXPECT_EQ(TryUnlockRange(file_, 406, 1), 0);
  EXPECT_EQ(TryUnlockRange(file_, 406, 1), dos::kLockViolation);  // no longer held
  EXPECT_EQ(other_.LockRegion(406, 1), 0);
}

TEST_F(LockRangeTest, HeldRegionGivesUpAfter150AttemptsHundredMillisecondsApart) {
  ASSERT_EQ(other_.LockRegion(406, 1), 0);
  RecordingSleeper sleeper;
  // TryLockRange is given no sleeper and reports the conflict directly; LockRange is the call that
  // waits and tries again.
  EXPECT_EQ(TryLockRange(file_, 406, 1), dos::kLockViolation);
  EXPECT_EQ(LockRange(sleeper, file_, 406, 1), dos::kLockViolation);
  EXPECT_EQ(sleeper.sleeps(), std::vector<unsigned>(150, 100));
  EXPECT_EQ(sleeper.total(), 15000u);
}

TEST_F(LockRangeTest, RegionReleasedDuringTheWaitsIsTaken) {
  ASSERT_EQ(other_.LockRegion(0, 407), 0);  // overlaps byte 406
  ActionSleeper sleeper(3, [&] { other_.UnlockRegion(0, 407); });
  // The attempts before each of the three waits fail, and the one after the third wait succeeds.
  // That gives exactly three waits of 100 ms.
  EXPECT_EQ(LockRange(sleeper, file_, 406, 1), 0);
  EXPECT_EQ(sleeper.sleeps(), std::vector<unsigned>(3, 100));
}

TEST_F(LockRangeTest, ClosedFileFailsAtOnce) {
  RecordingSleeper sleeper;
  file_.Close();
  EXPECT_EQ(LockRange(sleeper, file_, 406, 1), dos::kBadHandle);
  EXPECT_EQ(TryUnlockRange(file_, 406, 1), dos::kBadHandle);
  // A bad handle is not waited out as a lock conflict is, since waiting could not open the file
  // again.
  EXPECT_TRUE(sleeper.sleeps().empty());
  CommitFile(file_);  // errors are ignored
}

// A lock that another process holds: the file is on disk.
TEST(LockRangeOnDiskTest, WaitsForAnotherProcessThatReleasesInTime) {
  kvot::testing::TempDir dir;
  const std::string path = dir.File("MSGINFO.BBS");
  kvot::testing::WriteBytes(path, std::vector<std::uint8_t>(406, 0));
  RecordFile file(kvot::testing::Disk());
  ASSERT_TRUE(OpenExisting(file, path, 406, kReadWriteDenyNone).ok());
  // The other node holds the byte for 300 ms, then lets go by closing its handle.
  kvot::testing::LockHolder holder(path, 406, 1, /*hold_ms=*/300);
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(TryLockRange(file, 406, 1), dos::kLockViolation);
  // The holder lets go by real time, so the waits must be real as well. A sleeper that returned at
  // once could use up its 150 tries before the 300 ms were over.
  kvot::testing::CountingRealSleeper sleeper;
  EXPECT_EQ(LockRange(sleeper, file, 406, 1), 0);
  EXPECT_GE(sleeper.calls(), 1);
  // About three waits are expected, but the timing depends on the machine, so the test asks only
  // for at least one and fewer than the limit.
  EXPECT_LT(sleeper.calls(), 150);
  EXPECT_EQ(holder.Wait(), 0);
}

// Adds nothing to the fixture; it gives the routines that take a file name a suite of their own.
class BlockRoutinesTest : public RecordFileTest {};

TEST_F(BlockRoutinesTest, ExistsAndSizeByName) {
  dir_.WriteBytes(dir_.File("MSGTXT.BBS"), Bytes(300));
  EXPECT_TRUE(msg::FileExists(files(), dir_.File("MSGTXT.BBS")));
  EXPECT_TRUE(msg::FileExists(files(), dir_.File("msgtxt.bbs")));
  EXPECT_FALSE(msg::FileExists(files(), dir_.File("MSGHDR.BBS")));
  EXPECT_FALSE(msg::FileExists(files(), dir_.path()));
  EXPECT_EQ(FileSizeOf(files(), dir_.File("MSGTXT.BBS")), 300);
  EXPECT_EQ(FileSizeOf(files(), dir_.File("MSGHDR.BBS")), -1);
  // A directory gives 0, not the -1 of a missing name, so a size of 0 does not prove that there is
  // an empty file.
  EXPECT_EQ(FileSizeOf(files(), dir_.path()), 0);
}

TEST_F(BlockRoutinesTest, ReadFileBlockOfAMissingFileIs8888AndOpensNothing) {
  std::array<std::uint8_t, 4> buffer{9, 9, 9, 9};
  EXPECT_EQ(ReadFileBlock(files(), dir_.File("LASTREAD.BBS"), buffer, 0), kBlockFileMissing);
  // A missing file leaves the caller's buffer as it was, while a file that is too short has the
  // rest of the buffer zeroed.
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
  EXPECT_FALSE(dir_.PathExists(dir_.File("LASTREAD.BBS")));
}

TEST_F(BlockRoutinesTest, ReadFileBlockAtAPosition) {
  dir_.WriteBytes(dir_.File("LastRead.Bbs"), Bytes(1200));
  std::array<std::uint8_t, 400> record{};
  // The position is in bytes. Bytes 800 to 1199 end exactly at the end of the file, so this is
  // still a full read and gives 0.
  EXPECT_EQ(ReadFileBlock(files(), dir_.File("LASTREAD.BBS"), record, 800), 0);
  EXPECT_EQ(record[0], static_cast<std::uint8_t>(1 + 800));
  EXPECT_EQ(record[399], static_cast<std::uint8_t>(1 + 1199));
}

TEST_F(BlockRoutinesTest, ReadFileBlockPastTheEndIsReportedAndZeroFilled) {
  dir_.WriteBytes(dir_.File("MSGINFO.BBS"), Bytes(10));
  std::array<std::uint8_t, 16> buffer;
  // The filler makes the zeroing visible: ten bytes come from the file and the last six must
  // change from 0xEE to 0.
  buffer.fill(0xEE);
  EXPECT_EQ(ReadFileBlock(files(), dir_.File("MSGINFO.BBS"), buffer), dos::kReadPastEnd);
  EXPECT_EQ(buffer[9], 10);
  for (std::size_t i = 10; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0) << i;
}

TEST_F(BlockRoutinesTest, WriteFileBlockCreatesAndPatches) {
  const std::string name = dir_.File("LASTREAD");
  // An empty block still creates the file, with no bytes in it.
  EXPECT_EQ(WriteFileBlock(files(), name, {}, 0), 0);
  EXPECT_TRUE(dir_.PathExists(name));
  EXPECT_TRUE(dir_.ReadBytes(name).empty());

  dir_.WriteBytes(name, std::vector<std::uint8_t>(8, 0));
  const std::vector<std::uint8_t> word = {17, 0};
  // The existing file is patched, not cut off: the six bytes before the position keep their
  // values.
  EXPECT_EQ(WriteFileBlock(files(), name, word, 6), 0);
  EXPECT_EQ(dir_.ReadBytes(name), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 17, 0}));

  EXPECT_EQ(WriteFileBlock(files(), dir_.File("NODIR/LASTREAD"), word, 0), dos::kPathNotFound);
}

TEST_F(BlockRoutinesTest, WriteFileBlockReportsAFullDisk) {
  const std::string name = dir_.File("FILE");
  dir_.WriteBytes(name, Bytes(4));
  files().SetWriteFault([](const std::string&, std::uint64_t, std::size_t, std::size_t*) {
    return ENOSPC;  // a full disk
  });
  EXPECT_EQ(WriteFileBlock(files(), name, Bytes(4, 50), 0), dos::kDiskWriteError);
  // The hook fails the write before any byte goes out, so the old contents also show that opening
  // for the write did not empty the file.
  EXPECT_EQ(dir_.ReadBytes(name), Bytes(4));
}

TEST_F(BlockRoutinesTest, ExtendFileWritesIn8000BytePieces) {
  const std::string name = dir_.File("LASTREAD.BBS");
  dir_.WriteBytes(name, Bytes(100));
  std::vector<std::size_t> pieces;
  files().SetWriteFault([&](const std::string&, std::uint64_t, std::size_t size, std::size_t*) {
    pieces.push_back(size);
    return 0;
  });
  EXPECT_EQ(ExtendFile(files(), name, 20000), 0);
  // The hook only notes sizes and lets the writes pass. Growing from 100 to 20000 takes 19900
  // bytes, which is 8000 + 8000 + 3900.
  EXPECT_EQ(pieces, (std::vector<std::size_t>{8000, 8000, 3900}));
  const std::vector<std::uint8_t> bytes = dir_.ReadBytes(name);
  ASSERT_EQ(bytes.size(), 20000u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100), Bytes(100));
  for (std::size_t i = 100; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(BlockRoutinesTest, ExtendFileSizes) {
  // The sizes sit around the edges of a piece: 8001 needs a last piece of one byte, while 16000
  // ends without an empty one. A file already at or above the new size is not written and never
  // shortened, so 1000 stays 1000 when 400 is asked for.
  const struct {
    std::size_t before;
    std::uint32_t new_size;
    std::vector<std::size_t> pieces;
    std::size_t after;
  } cases[] = {
      {0, 400, {400}, 400},       {0, 8000, {8000}, 8000},
      {0, 8001, {8000, 1}, 8001}, {0, 16000, {8000, 8000}, 16000},
      {400, 400, {}, 400},        {1000, 400, {}, 1000},
  };
  for (const auto& c : cases) {
    const std::string name = dir_.File("GROW");
    dir_.WriteBytes(name, std::vector<std::uint8_t>(c.before, 7));
    std::vector<std::size_t> pieces;
    files().SetWriteFault([&](const std::string&, std::uint64_t, std::size_t size, std::size_t*) {
      pieces.push_back(size);
      return 0;
    });
    EXPECT_EQ(ExtendFile(files(), name, c.new_size), 0) << c.before << " to " << c.new_size;
    EXPECT_EQ(pieces, c.pieces) << c.before << " to " << c.new_size;
    EXPECT_EQ(dir_.ReadBytes(name).size(), c.after) << c.before << " to " << c.new_size;
  }
}

TEST_F(BlockRoutinesTest, ExtendFileCreatesAMissingFileAndReportsErrors) {
  EXPECT_EQ(ExtendFile(files(), dir_.File("NEW"), 800), 0);
  EXPECT_EQ(dir_.ReadBytes(dir_.File("NEW")), std::vector<std::uint8_t>(800, 0));
  EXPECT_EQ(ExtendFile(files(), dir_.File("NODIR/NEW"), 800), dos::kPathNotFound);

  dir_.WriteBytes(dir_.File("FULL"), Bytes(10));
  files().SetWriteFault([](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    *before = 5;
    return ENOSPC;  // a full disk
  });
  // Ninety bytes were due and five went out before the error; a piece written in part must still
  // be reported as a failure.
  EXPECT_EQ(ExtendFile(files(), dir_.File("FULL"), 100), dos::kDiskWriteError);
}

TEST_F(BlockRoutinesTest, TempFileNameNamesAFreeFileInTheDirectory) {
  const std::string first = TempFileName(files(), dir_.path());
  const std::string second = TempFileName(files(), dir_.path());
  ASSERT_FALSE(first.empty());
  // The first name has not been created yet, so checking which files exist would not be enough to
  // keep the two apart.
  EXPECT_NE(first, second);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(first.rfind(dir_.path() + "/", 0), 0u) << first;
  EXPECT_EQ(first.size(), dir_.path().size() + 1 + 8) << first;
  EXPECT_FALSE(dir_.PathExists(first));
  // The name is only chosen, not reserved. The caller has to create the file, and an exclusive
  // create confirms that the name was still free.
  File file(files());
  EXPECT_EQ(file.CreateExclusive(first), 0);

  // Failure is told by an empty name alone, with no error code, so callers must check for it
  // before using the result.
  EXPECT_EQ(TempFileName(files(), dir_.File("NODIR")), "");
}

}  // namespace
}  // namespace kvot::msg
