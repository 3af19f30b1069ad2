/*
 * Checks what a failed file operation tells its caller. Steps on files, records, modes and names
 * are made to fail, and the Status each gives is compared by DOS error, system error and the full
 * line of text, which names the file as the caller wrote it and, where its drive is mapped, as the
 * host knows it. A refused lock is the exception and carries only its code. The fixture maps C: to
 * a temporary directory whose one file, KVOT1.DAT, holds 3 bytes, and the tests refer to it by its
 * DOS path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/record_file.h"
#include "platform/status.h"
#include "test_support.h"

namespace kvot {
namespace {

class FileFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir_.File("KVOT").c_str(), 0777);
    testing::WriteBytes(dir_.File("KVOT/KVOT1.DAT"), {1, 2, 3});
    ::setenv("KVOT_DRIVES", ("C=" + dir_.path()).c_str(), 1);
  }
  void TearDown() override { ::unsetenv("KVOT_DRIVES"); }

  testing::TempDir dir_;
};

TEST_F(FileFailureTest, EachFailedStepNamesTheFileAsNamedAndAsMappedAndTheReason) {
  const std::string mapped = dir_.path() + "/KVOT/";
  // The steps are kept as functions and run in the loop below, after the whole table is built; an
  // os_error of 0 marks failures found without a system error, such as an unmapped drive.
  const struct {
    const char* name;
    std::function<Status()> step;
    int dos_error;
    int os_error;
    std::string line;
  } cases[] = {
      {"a missing file",
       [] {
         return File(kvot::testing::Disk()).OpenExisting("C:\\KVOT\\KVOT2.DAT", kOpenReadWrite);
       },
       dos::kFileNotFound, ENOENT,
       "cannot open C:\\KVOT\\KVOT2.DAT (mapped to " + mapped +
           "KVOT2.DAT): No such file or directory"},
      {"a file found in another letter case",
       [] {
         // The folder and the file are found in another case and spelled as on disk; the file
         // cannot hold an x, hence ENOTDIR and not ENOENT.
         return File(kvot::testing::Disk()).OpenExisting("C:\\kvot\\kvot1.dat\\x", kOpenReadWrite);
       },
       dos::kPathNotFound, ENOTDIR,
       "cannot open C:\\kvot\\kvot1.dat\\x (mapped to " + mapped + "KVOT1.DAT/x): Not a directory"},
      {"a directory",
       [] { return File(kvot::testing::Disk()).OpenExisting("C:\\KVOT", kOpenReadWrite); },
       dos::kAccessDenied, EISDIR,
       "cannot open C:\\KVOT (mapped to " + dir_.path() + "/KVOT): Is a directory"},
      {"a file made in a missing directory",
       [] { return File(kvot::testing::Disk()).Create("C:\\LOGS\\ZTK.LOG"); }, dos::kPathNotFound,
       ENOENT,
       "cannot create C:\\LOGS\\ZTK.LOG (mapped to " + dir_.path() +
           "/LOGS/ZTK.LOG): No such file or directory"},
      {"a drive KVOT_DRIVES does not map",
       [] {
         return File(kvot::testing::Disk()).OpenExisting("Q:\\KVOT\\KVOT1.DAT", kOpenReadWrite);
       },
       dos::kBadDrive, 0,
       "cannot open Q:\\KVOT\\KVOT1.DAT: drive Q: is not mapped by KVOT_DRIVES (C=" + dir_.path() +
           ")"},
      {"a record past the end",
       [] {
         // The file holds 3 bytes and a record is 67, so even the first record runs past the end.
         // That is no system error, hence 0 beside the DOS code.
         RecordFile file{kvot::testing::Disk()};
         // -1 is no code the table expects, so a failed open makes the row fail instead of passing
         // for the read.
         if (file.Open("C:\\KVOT\\KVOT1.DAT", 67, kOpenReadWrite) != dos::kOk)
           return Status::Error(-1);
         std::uint8_t record[67];
         return file.ReadExact(record, 1);
       },
       dos::kReadPastEnd, 0,
       "cannot read C:\\KVOT\\KVOT1.DAT (mapped to " + mapped +
           "KVOT1.DAT): read past end of file"},
      {"a write the disk refuses",
       [] {
         FaultFileSystem full(testing::Disk());
         // The hook is asked at each file step: ENOSPC makes writes fail, and 0 lets the open
         // before them go through to the real disk.
         full.SetStepHook([](FileStep step, const std::string&) {
           return step == FileStep::kWrite ? ENOSPC : 0;
         });
         File file(full);
         if (file.OpenExisting("C:\\KVOT\\KVOT1.DAT", kOpenReadWrite) != dos::kOk) {
           return Status::Error(-1);
         }
         return file.Write("x", 1);
       },
       dos::kDiskWriteError, ENOSPC,
       "cannot write C:\\KVOT\\KVOT1.DAT (mapped to " + mapped +
           "KVOT1.DAT): No space left on device"},
      {"the mode of a missing file",
       [] {
         std::uint32_t mode = 0;
         return FileMode(kvot::testing::Disk(), "C:\\KVOT\\KVOT2.DAT", &mode);
       },
       dos::kFileNotFound, ENOENT,
       "cannot look at C:\\KVOT\\KVOT2.DAT (mapped to " + mapped +
           "KVOT2.DAT): No such file or directory"},
      {"the identity of a name in a missing directory",
       [] {
         std::uint64_t id = 0;
         return FileIdOfName(kvot::testing::Disk(), "C:\\NONE\\KVOT.CFG", &id);
       },
       dos::kPathNotFound, ENOENT,
       "cannot look at C:\\NONE\\KVOT.CFG (mapped to " + dir_.path() +
           "/NONE/KVOT.CFG): No such file or directory"},
      {"a rename of a missing file",
       [] {
         // The line expected names the old name alone, that being the file that is missing.
         return RenameFile(kvot::testing::Disk(), "C:\\KVOT\\KVOT1.BK$", "C:\\KVOT\\KVOT1.BAK");
       },
       dos::kFileNotFound, ENOENT,
       "cannot rename C:\\KVOT\\KVOT1.BK$ (mapped to " + mapped +
           "KVOT1.BK$): No such file or directory"},
  };
  for (const auto& c : cases) {
    const Status status = c.step();
    EXPECT_EQ(status.dos_error(), c.dos_error) << c.name;
    EXPECT_EQ(status.os_error(), c.os_error) << c.name;
    EXPECT_TRUE(status.names_file()) << c.name;
    EXPECT_EQ(status.ToString(), c.line) << c.name;
  }
}

TEST_F(FileFailureTest, WithoutKvotDrivesTheLineSaysSo) {
  ::unsetenv("KVOT_DRIVES");
  const Status drive =
      File(kvot::testing::Disk()).OpenExisting("C:\\KVOT\\KVOT1.DAT", kOpenReadWrite);
  EXPECT_EQ(drive, dos::kBadDrive);
  EXPECT_EQ(drive.ToString(),
            "cannot open C:\\KVOT\\KVOT1.DAT: drive C: is not mapped: KVOT_DRIVES is not set");
  // This path has no drive letter, so the line speaks of the missing default drive and not of a
  // drive.
  const Status no_drive =
      File(kvot::testing::Disk()).OpenExisting("\\KVOT\\KVOT1.DAT", kOpenReadWrite);
  EXPECT_EQ(no_drive, dos::kBadDrive);
  EXPECT_EQ(no_drive.ToString(),
            "cannot open \\KVOT\\KVOT1.DAT: KVOT_DRIVES names no default drive for a path "
            "without a drive letter: it is not set");
}

TEST_F(FileFailureTest, ARefusedLockIsTheLockViolationAloneForItsCallerToRetry) {
  // Two File objects on one file stand for two programs: the lock held through one has to be
  // refused to the other.
  File one{kvot::testing::Disk()};
  File other{kvot::testing::Disk()};
  ASSERT_EQ(one.OpenExisting("C:\\KVOT\\KVOT1.DAT", kOpenReadWrite), dos::kOk);
  ASSERT_EQ(other.OpenExisting("C:\\KVOT\\KVOT1.DAT", kOpenReadWrite), dos::kOk);
  ASSERT_EQ(one.LockRegion(0, 1), dos::kOk);
  const Status refused = other.LockRegion(0, 1);
  EXPECT_EQ(refused, dos::kLockViolation);
  EXPECT_FALSE(refused.names_file());
  EXPECT_EQ(refused.path(), "");
  // The caller that retries it drops it; the next lock of the region is ok again.
  ASSERT_EQ(one.UnlockRegion(0, 1), dos::kOk);
  EXPECT_TRUE(other.LockRegion(0, 1).ok());
}

TEST_F(FileFailureTest, MayWriteTellsWhatAWriteOrACreateWouldMeetWithoutDoingIt) {
  ::mkdir(dir_.File("KVOT/READONLY").c_str(), 0777);
  testing::WriteBytes(dir_.File("KVOT/READONLY.DAT"), {});
  // The read-only modes are set after this call, so that they are the last word on the two names.
  testing::MakeOpenToEveryone(dir_.path());
  ::chmod(dir_.File("KVOT/READONLY").c_str(), 0555);
  ::chmod(dir_.File("KVOT/READONLY.DAT").c_str(), 0444);
  // Taken once the tree and its modes are complete, so the comparison after the loop shows that
  // MayWrite made and changed nothing.
  const auto before = testing::SnapshotFiles(dir_.path());
  const struct {
    const char* path;
    int dos_error;
    const char* line;  // after the mapped path
  } cases[] = {
      {"C:\\KVOT\\KVOT1.DAT", 0, ""},
      {"C:\\KVOT\\KVOT2.DAT", 0, ""},  // missing, in a directory that takes files
      {"C:\\KVOT\\", 0, ""},
      {"C:\\KVOT\\READONLY.DAT", dos::kAccessDenied, "cannot open"},
      {"C:\\KVOT\\READONLY\\NEW.DAT", dos::kAccessDenied, "cannot create"},
      {"C:\\KVOT\\READONLY\\", dos::kAccessDenied, "cannot create"},
      {"C:\\NONE\\NEW.DAT", dos::kPathNotFound, "cannot create"},
      {"C:\\KVOT\\NONE\\", dos::kPathNotFound, "cannot create"},
  };
  for (const auto& c : cases) {
    // Run as an ordinary user: root may write everything.
    const int dos_error = testing::RunAsOrdinaryUser([&] {
      const Status refused = MayWrite(kvot::testing::Disk(), c.path);
      // One int is all the function can hand back, so a line that starts wrongly is told by 200, a
      // value no row expects. Searching back from position 0 matches only at the start of the
      // line.
      if (!refused.ok() && refused.ToString().rfind(c.line, 0) != 0) return 200;
      return refused.dos_error();
    });
    EXPECT_EQ(dos_error, c.dos_error) << c.path;
  }
  EXPECT_EQ(testing::SnapshotFiles(dir_.path()), before);
  // A missing directory is refused to root as well, so this one needs no ordinary user, and the
  // whole line can be compared.
  const Status missing = MayWrite(kvot::testing::Disk(), "C:\\NONE\\NEW.DAT");
  EXPECT_EQ(missing, dos::kPathNotFound);
  EXPECT_EQ(missing.ToString(), "cannot create C:\\NONE\\NEW.DAT (mapped to " + dir_.path() +
                                    "/NONE/NEW.DAT): No such file or directory");
}

TEST(DescribeNamedFileTest, TheHostPathOnlyWhereItDiffers) {
  EXPECT_EQ(DescribeNamedFile("C:\\RA\\USERS.BBS", "/srv/bbs/c/RA/USERS.BBS"),
            "C:\\RA\\USERS.BBS (mapped to /srv/bbs/c/RA/USERS.BBS)");
  EXPECT_EQ(DescribeNamedFile("/srv/ra/USERS.BBS", "/srv/ra/USERS.BBS"), "/srv/ra/USERS.BBS");
  // An empty host path is left out as well.
  EXPECT_EQ(DescribeNamedFile("USERS.BBS", ""), "USERS.BBS");
}

}  // namespace
}  // namespace kvot
