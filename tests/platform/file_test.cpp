/*
 * Runs the file layer against real files in a temporary directory and compares the DOS result
 * codes it returns, often together with the bytes left on disk. Locking tests open several handles
 * on one path inside one process, because conflicts are judged between handles, not between
 * processes. Fault tests wrap the disk in a FaultFileSystem, whose hooks can refuse a step or cut
 * a write short and whose observer reports what was done.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/record_file.h"
#include "test_support.h"

namespace kvot {
namespace {

class FileTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, std::vector<std::uint8_t> bytes) {
    const std::string path = dir_.File(name);
    testing::WriteBytes(path, bytes);
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(FileTest, MissingFilesAndDirectoriesHaveTheirDosNumbers) {
  File file{kvot::testing::Disk()};
  EXPECT_EQ(file.OpenExisting(dir_.File("missing.dat"), 2), dos::kFileNotFound);
  // A missing last name and a missing directory on the way to it give different codes, so callers
  // can tell them apart.
  EXPECT_EQ(file.OpenExisting(dir_.File("nodir/missing.dat"), 2), dos::kPathNotFound);
  EXPECT_EQ(file.OpenExisting(dir_.path(), 2), dos::kAccessDenied);
  // The file "x" does not exist either, so this also pins the order of checks: the mode is
  // rejected before the name is looked up.
  EXPECT_EQ(file.OpenExisting(dir_.File("x"), 3), dos::kBadAccessCode);
}

TEST_F(FileTest, OpenModesAreValidatedAsOnDos) {
  // A valid mode is an access value of 0 to 2 plus a multiple of 16 from 0 to 64; for example 50
  // is 48 + 2.
  for (int mode : {0, 1, 2, 16, 17, 18, 32, 33, 34, 48, 49, 50, 64, 65, 66}) {
    EXPECT_TRUE(IsValidOpenMode(static_cast<std::uint8_t>(mode))) << mode;
  }
  // 3, 15 and 19 (16 + 3) fail on the access part. 80 has a good access part, 0, but its multiple
  // of 16 is past 64.
  for (int mode : {3, 15, 19, 67, 80, 255}) {
    EXPECT_FALSE(IsValidOpenMode(static_cast<std::uint8_t>(mode))) << mode;
  }
}

TEST_F(FileTest, TwoHandlesOfOneProcessExcludeEachOther) {
  const std::string path = Make("shared.dat", std::vector<std::uint8_t>(100, 0));
  File first{kvot::testing::Disk()}, second{kvot::testing::Disk()};
  ASSERT_EQ(first.OpenExisting(path, 2), dos::kOk);
  ASSERT_EQ(second.OpenExisting(path, 2), dos::kOk);
  ASSERT_EQ(first.LockRegion(10, 20), dos::kOk);
  // The first lock covers bytes 10 to 29, so byte 25 is inside it and 30 is the first free one.
  EXPECT_EQ(second.LockRegion(25, 1), dos::kLockViolation);
  EXPECT_EQ(second.LockRegion(30, 5), dos::kOk);  // next to it, not overlapping
  ASSERT_EQ(first.UnlockRegion(10, 20), dos::kOk);
  // The second handle still holds 30 to 34, which does not touch 10 to 29, so only the first
  // handle's lock could have stood in the way.
  EXPECT_EQ(second.LockRegion(10, 20), dos::kOk);
}

TEST_F(FileTest, HandlesOpenedForReadingExcludeEachOtherToo) {
  const std::string path = Make("read.dat", std::vector<std::uint8_t>(10, 0));
  File reader{kvot::testing::Disk()}, other_reader{kvot::testing::Disk()},
      writer{kvot::testing::Disk()};
  // 64 and 0 both ask for reading only, while 66 is 64 + 2, reading and writing. The lock must
  // exclude the others whatever mix of modes the handles have.
  ASSERT_EQ(reader.OpenExisting(path, 64), dos::kOk);
  ASSERT_EQ(other_reader.OpenExisting(path, 0), dos::kOk);
  ASSERT_EQ(writer.OpenExisting(path, 66), dos::kOk);
  ASSERT_EQ(reader.LockRegion(0, 1), dos::kOk);
  EXPECT_EQ(other_reader.LockRegion(0, 1), dos::kLockViolation);
  EXPECT_EQ(writer.LockRegion(0, 1), dos::kLockViolation);
  const std::uint8_t byte = 9;
  // The file itself can be written, as the writer's open showed, so the refusal comes from the
  // mode of this handle.
  EXPECT_EQ(reader.Write(&byte, 1), dos::kAccessDenied);
  EXPECT_EQ(reader.Truncate(), dos::kAccessDenied);
  EXPECT_EQ(testing::ReadBytes(path), std::vector<std::uint8_t>(10, 0));
}

// The counterpart of the test above: once nobody can open the file for writing, two read handles
// may lock the same byte at once instead of excluding each other.
TEST_F(FileTest, HandlesOfAFileThatMayOnlyBeReadShareTheirLocks) {
  const std::string path = Make("readonly.dat", std::vector<std::uint8_t>(10, 0));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The ordinary user has to be able to enter the directory, or the opens would fail for a reason
  // unrelated to the file's own permissions.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // 0: both read handles got the lock and no handle could be opened for writing.
  const auto shared_locks = [&path] {
    File reader{kvot::testing::Disk()}, other_reader{kvot::testing::Disk()},
        writer{kvot::testing::Disk()};
    // Each step returns its own number, so a failing run tells which one went wrong.
    if (reader.OpenExisting(path, 64) != dos::kOk) return 2;
    if (other_reader.OpenExisting(path, 64) != dos::kOk) return 3;
    if (reader.LockRegion(0, 1) != dos::kOk) return 4;
    if (other_reader.LockRegion(0, 1) != dos::kOk) return 5;
    return writer.OpenExisting(path, 66) == dos::kAccessDenied ? 0 : 6;
  };
  // Root may write every file: the check runs as an ordinary user.
  EXPECT_EQ(testing::RunAsOrdinaryUser(shared_locks), 0);
}

TEST_F(FileTest, LocksFollowTheDosRules) {
  const std::string path = Make("rules.dat", {});
  File file{kvot::testing::Disk()};
  ASSERT_EQ(file.OpenExisting(path, 2), dos::kOk);
  // The file is empty, yet bytes 196651 to 393301 can be locked: a region is not tied to the
  // file's size.
  ASSERT_EQ(file.LockRegion(196651, 196651), dos::kOk);          // past the end of the data is fine
  EXPECT_EQ(file.LockRegion(196651, 1), dos::kLockViolation);    // overlaps its own lock
  // An unlock has to name the same start and length as the lock; part of a locked region cannot be
  // released alone.
  EXPECT_EQ(file.UnlockRegion(196651, 1), dos::kLockViolation);  // not the region it locked
  EXPECT_EQ(file.UnlockRegion(0, 10), dos::kLockViolation);
  EXPECT_EQ(file.UnlockRegion(196651, 196651), dos::kOk);
  EXPECT_EQ(file.UnlockRegion(196651, 196651), dos::kLockViolation);  // released already
  EXPECT_EQ(file.LockRegion(5, 0), dos::kOk);                         // an empty region is granted
  EXPECT_EQ(file.UnlockRegion(5, 0), dos::kOk);
}

// Plain POSIX record locks vanish when the process closes any descriptor of the file. This test
// fails if that behaviour shows through to the handles.
TEST_F(FileTest, ClosingOneHandleLeavesTheLocksOfAnother) {
  const std::string path = Make("close.dat", std::vector<std::uint8_t>(10, 0));
  File holder{kvot::testing::Disk()}, other{kvot::testing::Disk()}, prober{kvot::testing::Disk()};
  ASSERT_EQ(holder.OpenExisting(path, 2), dos::kOk);
  ASSERT_EQ(other.OpenExisting(path, 2), dos::kOk);
  ASSERT_EQ(prober.OpenExisting(path, 2), dos::kOk);
  ASSERT_EQ(holder.LockRegion(0, 1), dos::kOk);
  // This handle holds no lock of its own, so closing it must change nothing for the holder.
  other.Close();
  EXPECT_EQ(prober.LockRegion(0, 1), dos::kLockViolation);
  holder.Close();  // closing the locking handle releases its locks
  EXPECT_EQ(prober.LockRegion(0, 1), dos::kOk);
}

TEST_F(FileTest, RecordFilesCountWholeRecords) {
  // 67 * 3 + 10 is 211 bytes: three whole records and ten bytes left over.
  const std::string path = Make("records.dat", std::vector<std::uint8_t>(67 * 3 + 10, 7));
  RecordFile file{kvot::testing::Disk()};
  ASSERT_EQ(file.Open(path, 67, kOpenReadWrite), dos::kOk);
  std::uint32_t count = 0;
  ASSERT_EQ(file.SizeInRecords(&count), dos::kOk);
  EXPECT_EQ(count, 3u);
  std::vector<std::uint8_t> buffer(67 * 5);
  std::uint32_t got = 0;
  // Asking for more records than remain is no error here; the call succeeds and the count tells
  // how many arrived. The position moves by that count, not by the five requested.
  ASSERT_EQ(file.ReadRecords(buffer.data(), 5, &got), dos::kOk);
  EXPECT_EQ(got, 3u);  // the partial trailing record is ignored
  EXPECT_EQ(file.position(), 3u);
  ASSERT_EQ(file.Seek(2), dos::kOk);
  // Only record 2 is left from here, so an exact read of two fails where ReadRecords would return
  // a short count.
  EXPECT_EQ(file.ReadExact(buffer.data(), 2), dos::kReadPastEnd);
  ASSERT_EQ(file.Seek(1), dos::kOk);
  // Truncation cuts at the current position, so after seeking to record 1 just the first 67 bytes
  // remain.
  ASSERT_EQ(file.Truncate(), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(path).size(), 67u);
}

TEST_F(FileTest, AWriteFaultSimulatesAFullDisk) {
  const std::string path = Make("full.dat", {});
  FaultFileSystem faults(testing::Disk());
  File file(faults);
  ASSERT_EQ(file.OpenExisting(path, 2), dos::kOk);
  // The hook sets how many bytes still reach the disk and returns the errno that follows. Here 3
  // of the 8 bytes are written before ENOSPC, which the caller sees as kDiskWriteError.
  faults.SetWriteFault([](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    *before = 3;
    return ENOSPC;
  });
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(file.Write(data, sizeof data), dos::kDiskWriteError);
  faults.SetWriteFault(nullptr);
  // A failed write is not rolled back: the bytes that got through stay in the file.
  EXPECT_EQ(testing::ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(FileTest, ExclusiveCreateRefusesAnExistingName) {
  const std::string path = Make("2.msg", {});
  File file{kvot::testing::Disk()};
  // Even an empty file counts as existing. The same File object can be used for another create
  // after the refusal.
  EXPECT_EQ(file.CreateExclusive(path), dos::kFileExists);
  EXPECT_EQ(file.CreateExclusive(dir_.File("3.msg")), dos::kOk);
}

TEST_F(FileTest, FilesOpenedToAppendAreMadeWhenMissingAndNeverWrittenOver) {
  const std::string path = dir_.File("ZTK.LOG");
  File first{kvot::testing::Disk()};
  File second{kvot::testing::Disk()};
  bool created = false;
  ASSERT_EQ(first.OpenToAppend(path, &created), dos::kOk);
  EXPECT_TRUE(created);
  // A second program opens it before the first has written: neither empties it, and each line
  // goes after the other's.
  ASSERT_EQ(second.OpenToAppend(path, &created), dos::kOk);
  // The flag was true from the first open, so the call has to clear it rather than leave it alone.
  EXPECT_FALSE(created);
  ASSERT_EQ(first.Write("one\n", 4), dos::kOk);
  ASSERT_EQ(second.Write("two\n", 4), dos::kOk);
  // The first handle's own last write ended at byte 4, but the file is now 8 bytes long. Writing
  // at the handle's old offset would destroy "two".
  ASSERT_EQ(first.Write("three\n", 6), dos::kOk);
  EXPECT_EQ(testing::ReadText(path), "one\ntwo\nthree\n");

  File missing{kvot::testing::Disk()};
  EXPECT_EQ(missing.OpenToAppend(dir_.File("NODIR/ZTK.LOG"), &created), dos::kPathNotFound);
  EXPECT_FALSE(created);
}

TEST_F(FileTest, UniqueFilesAreNewAndNamedForDos) {
  File first{kvot::testing::Disk()};
  File second{kvot::testing::Disk()};
  std::string first_path;
  std::string second_path;
  ASSERT_EQ(first.CreateUnique(dir_.path() + "/", "kvot", ".tmp", &first_path), dos::kOk);
  ASSERT_EQ(second.CreateUnique(dir_.path() + "/", "kvot", ".tmp", &second_path), dos::kOk);
  EXPECT_NE(first_path, second_path);
  for (const std::string& path : {first_path, second_path}) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // Four characters of prefix and four of extension leave four in between to make the name
    // unique.
    EXPECT_EQ(name.size(), 12u) << name << ": eight characters and an extension";
    EXPECT_EQ(name.substr(0, 4), "kvot") << name;
    EXPECT_EQ(name.substr(8), ".tmp") << name;
    EXPECT_TRUE(FileExists(kvot::testing::Disk(), path)) << name;
  }
  const std::uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(first.Write(data, sizeof data), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(first_path).size(), 3u);

  // The step hook is asked before the file is made, and can refuse it.
  std::vector<FileStep> asked;
  FaultFileSystem faults(testing::Disk());
  faults.SetStepHook([&asked](FileStep step, const std::string&) {
    asked.push_back(step);
    return ENOSPC;
  });
  File refused(faults);
  std::string refused_path;
  EXPECT_EQ(refused.CreateUnique(dir_.path() + "/", "kvot", ".tmp", &refused_path),
            dos::kDiskWriteError);
  // A single kCreate shows that a refusal ends the call; it is not taken for a name collision and
  // retried under another name.
  EXPECT_EQ(asked, std::vector<FileStep>{FileStep::kCreate});
  EXPECT_TRUE(refused_path.empty());
}

TEST_F(FileTest, ALinkGivesASecondNameAndNeverReplacesOne) {
  const std::string from = Make("kvot0001.tmp", {'a', 'b'});
  ASSERT_EQ(LinkFile(kvot::testing::Disk(), from, dir_.File("2.msg")), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(dir_.File("2.msg")), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_TRUE(FileExists(kvot::testing::Disk(), from)) << "the first name stays";

  Make("3.msg", {'x'});
  // The existing target is refused and, as the next check shows, keeps its own content.
  EXPECT_EQ(LinkFile(kvot::testing::Disk(), from, dir_.File("3.msg")), dos::kFileExists);
  EXPECT_EQ(testing::ReadBytes(dir_.File("3.msg")), std::vector<std::uint8_t>{'x'});
  EXPECT_EQ(LinkFile(kvot::testing::Disk(), dir_.File("missing"), dir_.File("4.msg")),
            dos::kFileNotFound);

  // The step hook is asked with the new name, and the observer told once it is there.
  std::vector<std::string> asked;
  FaultFileSystem faults(testing::Disk());
  faults.SetStepHook([&asked](FileStep step, const std::string& host_path) {
    // Other kinds of step are let through unrecorded, so the list holds link requests alone.
    if (step == FileStep::kLink) asked.push_back(host_path);
    return 0;
  });
  std::vector<FileEvent::Kind> told;
  faults.SetObserver([&told](const FileEvent& event) { told.push_back(event.kind); });
  EXPECT_EQ(LinkFile(faults, from, dir_.File("5.msg")), dos::kOk);
  EXPECT_EQ(asked, std::vector<std::string>{dir_.File("5.msg")});
  EXPECT_EQ(told, std::vector<FileEvent::Kind>{FileEvent::Kind::kLink});
}

TEST_F(FileTest, DirectoryServices) {
  Make("1.MSG", {});
  Make("5.msg", {});
  Make(".hidden", {});
  ::mkdir(dir_.File("sub").c_str(), 0777);
  std::vector<std::string> names;
  ASSERT_EQ(ListFiles(kvot::testing::Disk(), dir_.path(), &names), dos::kOk);
  // The hidden file and the subdirectory are left out, and names keep the case they have on disk.
  EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "5.msg"}));
  // Lookups ignore case: "1.msg" finds "1.MSG", and further down "5.MSG" deletes "5.msg".
  EXPECT_TRUE(FileExists(kvot::testing::Disk(), dir_.File("1.msg")));
  EXPECT_FALSE(FileExists(kvot::testing::Disk(), dir_.File("sub")));
  EXPECT_TRUE(DirectoryExists(kvot::testing::Disk(), dir_.File("SUB")));
  // Only the last directory of a path is made, so "a" has to exist before "a/b" can.
  EXPECT_EQ(MakeDirectory(kvot::testing::Disk(), dir_.File("a/b")), dos::kPathNotFound);
  EXPECT_EQ(MakeDirectory(kvot::testing::Disk(), dir_.File("a")), dos::kOk);
  EXPECT_EQ(DeleteFile(kvot::testing::Disk(), dir_.File("5.MSG")), dos::kOk);
  EXPECT_FALSE(FileExists(kvot::testing::Disk(), dir_.File("5.msg")));
}

}  // namespace
}  // namespace kvot
