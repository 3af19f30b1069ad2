/*
 * Checks how a DOS path becomes a host path. The fixture builds a small tree of mixed-case names
 * in a temporary directory and points drives at it through KVOT_DRIVES, and the tests then compare
 * what MapPath writes to its string, and the text DescribePath makes from the same mapping, with
 * paths under that directory. The variable belongs to the whole process, so each test that uses
 * the fixture starts with it set and leaves it unset.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot {
namespace {

class DosPathTest : public ::testing::Test {
 protected:
  // The list mixes a lower-case "c" with an upper-case "D", and the tests ask for both C: and c:,
  // so the case of a drive letter must not matter.
  void SetUp() override {
    ::mkdir(dir_.File("RA").c_str(), 0777);
    ::mkdir(dir_.File("RA/Msg").c_str(), 0777);
    testing::WriteBytes(dir_.File("RA/USERS.BBS"), {1, 2, 3});
    ::setenv("KVOT_DRIVES", ("c=" + dir_.path() + ";D=/nonexistent").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("KVOT_DRIVES"); }

  testing::TempDir dir_;
};

TEST_F(DosPathTest, DrivePathsMapThroughTheEnvironment) {
  std::string host;
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "C:\\RA\\USERS.BBS", &host), dos::kOk);
  EXPECT_EQ(host, dir_.File("RA/USERS.BBS"));
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "c:\\ra\\users.bbs", &host),
            dos::kOk);  // names matched in any case
  EXPECT_EQ(host, dir_.File("RA/USERS.BBS"));
  // The closing separator is kept, and the folder is given as the disk spells it, Msg.
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "C:\\RA\\MSG\\", &host), dos::kOk);
  EXPECT_EQ(host, dir_.File("RA/Msg/"));
}

TEST_F(DosPathTest, AnUnmappedDriveIsBadDrive) {
  std::string host;
  EXPECT_EQ(MapPath(kvot::testing::Disk(), "E:\\RA\\USERS.BBS", &host), dos::kBadDrive);
  File file{kvot::testing::Disk()};
  EXPECT_EQ(file.OpenExisting("E:\\X", 2), dos::kBadDrive);
}

TEST_F(DosPathTest, APathWithoutADriveIsOnTheDefaultDrive) {
  testing::TempDir other;
  ::mkdir(other.File("KVOT").c_str(), 0777);
  // Without a "*=" entry the first drive listed is the default, and "*=" picks another wherever it
  // stands in the list. A default that no entry maps, as "*=E", is a bad drive, like an empty or
  // missing variable.
  const struct {
    std::string drives;  // KVOT_DRIVES, or "-" for none
    int error;
    std::string host;  // for error 0
  } cases[] = {
      {"C=" + dir_.path() + ";D=" + other.path(), dos::kOk, dir_.File("RA/USERS.BBS")},
      {"D=" + other.path() + ";C=" + dir_.path() + ";*=c", dos::kOk, dir_.File("RA/USERS.BBS")},
      {"*=C;D=" + other.path() + ";C=" + dir_.path(), dos::kOk, dir_.File("RA/USERS.BBS")},
      {"D=" + other.path(), dos::kOk, other.File("ra/users.bbs")},  // new names as given
      {"D=" + other.path() + ";*=E", dos::kBadDrive, ""},
      {"", dos::kBadDrive, ""},
      {"-", dos::kBadDrive, ""},
  };
  for (const auto& c : cases) {
    if (c.drives == "-") {
      ::unsetenv("KVOT_DRIVES");
    } else {
      ::setenv("KVOT_DRIVES", c.drives.c_str(), 1);
    }
    std::string host;
    EXPECT_EQ(MapPath(kvot::testing::Disk(), "\\ra\\users.bbs", &host), c.error) << c.drives;
    if (c.error == dos::kOk) {
      EXPECT_EQ(host, c.host) << c.drives;
    }
  }
  ::setenv("KVOT_DRIVES", ("D=" + other.path()).c_str(), 1);
  std::string host;
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "\\kvot\\", &host), dos::kOk);
  EXPECT_EQ(host, other.File("KVOT/"));
  ::unsetenv("KVOT_DRIVES");
  EXPECT_EQ(DescribePath(kvot::testing::Disk(), "\\KVOT\\"),
            "\\KVOT\\ (no default drive in KVOT_DRIVES)");
  // A path that starts with "/" is the host's own.
  ASSERT_EQ(MapPath(kvot::testing::Disk(), dir_.File("RA/USERS.BBS"), &host), dos::kOk);
  EXPECT_EQ(host, dir_.File("RA/USERS.BBS"));
}

TEST_F(DosPathTest, NewNamesKeepTheirGivenCase) {
  std::string host;
  // Of this path only RA is on disk, so it takes the disk's spelling; from New onward nothing
  // exists and the names stay as given.
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "C:\\ra\\New\\Sub\\FILE.DAT", &host), dos::kOk);
  EXPECT_EQ(host, dir_.File("RA/New/Sub/FILE.DAT"));
}

TEST_F(DosPathTest, NativePathsAcceptBothSeparators) {
  std::string host;
  ASSERT_EQ(MapPath(kvot::testing::Disk(), dir_.path() + "\\ra\\users.bbs", &host), dos::kOk);
  EXPECT_EQ(host, dir_.File("RA/USERS.BBS"));
  // An empty path is no error and maps to an empty one, even though drives are set.
  ASSERT_EQ(MapPath(kvot::testing::Disk(), "", &host), dos::kOk);
  EXPECT_EQ(host, "");
}

TEST_F(DosPathTest, DescribePathNamesTheHostFile) {
  EXPECT_EQ(DescribePath(kvot::testing::Disk(), "C:\\RA\\USERS.BBS"),
            "C:\\RA\\USERS.BBS (mapped to " + dir_.File("RA/USERS.BBS") + ")");
  EXPECT_EQ(DescribePath(kvot::testing::Disk(), dir_.File("RA/USERS.BBS")),
            dir_.File("RA/USERS.BBS"));
}

TEST(PathFormTest, SeparatorAndDrive) {
  EXPECT_EQ(PathSeparatorOf("C:\\BBS"), '\\');
  EXPECT_EQ(PathSeparatorOf("c:bbs"), '\\');
  EXPECT_EQ(PathSeparatorOf("/srv/bbs"), '/');
  EXPECT_EQ(PathSeparatorOf("bbs\\sub"), '\\');
  EXPECT_TRUE(HasDriveLetter("C:"));
  EXPECT_FALSE(HasDriveLetter("1:"));
  EXPECT_TRUE(NamesEqualIgnoringCase("Users.Bbs", "USERS.BBS"));
  EXPECT_FALSE(NamesEqualIgnoringCase("USERS.BBS", "USERS.BB"));
}

}  // namespace
}  // namespace kvot
