// Files made where others may plant links: never opened through a link, created afresh with the
// mode asked for; and the lock test that takes no lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

// Exercises opens, creations, lock tests and name look-ups against real files, links and pipes in
// a temporary directory. The fixture first writes "target" with the bytes "key"; tests aim links
// at it and read it back, so an operation that went through a link would show as changed bytes.
// Opens answer with DOS error codes, where a refused link is kAccessDenied, while the look-ups
// tell a kind or fill in facts. Two File objects on one file play holder and looker for the locks.
class FileNoFollowTest : public ::testing::Test {
 protected:
  FileNoFollowTest() : target_(dir_.File("target")) {
    testing::WriteBytes(target_, {'k', 'e', 'y'});
  }
  std::vector<std::uint8_t> Target() const { return testing::ReadBytes(target_); }

  // Must stay above target_: members are built in the order declared, and target_ is made from
  // dir_.File().
  testing::TempDir dir_;
  std::string target_;
};

TEST_F(FileNoFollowTest, NamesAreToldWithoutFollowingLinks) {
  testing::WriteBytes(dir_.File("file"), {});
  fs::create_symlink(target_, dir_.File("link"));
  // "missing" is never made, so the name "dangling" exists while its target does not. The answer
  // wanted is kOther and not kMissing, because the name itself is judged.
  fs::create_symlink(dir_.File("missing"), dir_.File("dangling"));
  // To lstat a hard link is a regular file like the first, so the kOther expected for it shows
  // that having more than one name is enough not to be ordinary.
  fs::create_hard_link(target_, dir_.File("second name"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    NameKind kind;
  } cases[] = {
      {"file", NameKind::kOrdinaryFile}, {"link", NameKind::kOther}, {"dangling", NameKind::kOther},
      {"second name", NameKind::kOther}, {"pipe", NameKind::kOther}, {"none", NameKind::kMissing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KindOfName(kvot::testing::Disk(), dir_.File(c.name)), c.kind) << c.name;
  EXPECT_EQ(KindOfName(kvot::testing::Disk(), dir_.path()), NameKind::kDirectory);
}

TEST_F(FileNoFollowTest, AnOpenNeverGoesThroughALinkOrASecondName) {
  testing::WriteBytes(dir_.File("journal"), {1, 2});
  fs::create_symlink(target_, dir_.File("link"));
  fs::create_hard_link(target_, dir_.File("second name"));
  // Opening a fifo in one direction can wait for the other end, so an open that does not guard
  // against pipes may show up here as a hang instead of a failed expectation.
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  File file{kvot::testing::Disk()};
  EXPECT_EQ(file.OpenNoFollow(dir_.File("journal")), dos::kOk);
  for (const char* name : {"link", "second name", "pipe"}) {
    EXPECT_EQ(file.OpenNoFollow(dir_.File(name)), dos::kAccessDenied) << name;
  }
  EXPECT_EQ(file.OpenNoFollow(dir_.File("none")), dos::kFileNotFound);
}

TEST_F(FileNoFollowTest, OpensThatRefuseLinksNeitherFollowNorCreateThrough) {
  fs::create_symlink(target_, dir_.File("link"));
  fs::create_symlink(dir_.File("missing"), dir_.File("dangling"));
  // The hard link below is to "other" and not to target_, because these opens are allowed through
  // a second name and Create among them must not touch the bytes that Target() is compared with.
  testing::WriteBytes(dir_.File("other"), {});
  fs::create_hard_link(dir_.File("other"), dir_.File("second name"));
  fs::create_directory(dir_.File("real"));
  fs::create_symlink(dir_.File("real"), dir_.File("linked directory"));
  const struct {
    const char* how;
    std::function<Status(File&, const std::string&)> open;
  } opens[] = {
      {"OpenExisting",
       [](File& f, const std::string& p) {
         return f.OpenExisting(p, kReadWriteDenyNone, Links::kRefused);
       }},
      {"OpenExisting read only",
       [](File& f, const std::string& p) {
         return f.OpenExisting(p, kReadOnlyDenyNone, Links::kRefused);
       }},
      {"Create", [](File& f, const std::string& p) { return f.Create(p, Links::kRefused); }},
      {"OpenOrCreate",
       [](File& f, const std::string& p) { return f.OpenOrCreate(p, Links::kRefused); }},
  };
  for (const auto& o : opens) {
    SCOPED_TRACE(o.how);
    File file{kvot::testing::Disk()};
    for (const char* name : {"link", "dangling"}) {
      EXPECT_EQ(o.open(file, dir_.File(name)), dos::kAccessDenied) << name;
      // The error alone is not enough: an open that put a new file in place of the link would be
      // caught here.
      EXPECT_TRUE(IsSymbolicLink(kvot::testing::Disk(), dir_.File(name))) << name;
    }
    EXPECT_EQ(Target(), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
    // A create that followed "dangling" would have made this file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.File("missing"))));
    // A second name is no link, and a linked directory on the way is followed.
    EXPECT_EQ(o.open(file, dir_.File("second name")), dos::kOk);
    file.Close();
    // Written by its real path and then opened through the linked directory, so the refusal is
    // seen to concern the last part of a path and not the directories before it.
    testing::WriteBytes(dir_.File("real/file"), {1});
    EXPECT_EQ(o.open(file, dir_.File("linked directory/file")), dos::kOk);
    file.Close();
  }
  // Followed when links are.
  File file{kvot::testing::Disk()};
  // Without the Links argument the same link opens, which shows that following is the default. The
  // checks after it show that false from IsSymbolicLink does not mean the name exists: "none"
  // gives false too.
  EXPECT_EQ(file.OpenExisting(dir_.File("link"), kReadWriteDenyNone), dos::kOk);
  EXPECT_FALSE(IsSymbolicLink(kvot::testing::Disk(), target_));
  EXPECT_FALSE(IsSymbolicLink(kvot::testing::Disk(), dir_.File("linked directory/file")));
  EXPECT_FALSE(IsSymbolicLink(kvot::testing::Disk(), dir_.File("none")));
}

TEST_F(FileNoFollowTest, ACreationRemovesWhatHasTheNameAndUsesTheModeAsked) {
  fs::create_symlink(target_, dir_.File("link"));
  fs::create_symlink(dir_.File("missing"), dir_.File("dangling"));
  testing::WriteBytes(dir_.File("left over"), {9, 9, 9});
  const struct {
    const char* name;
    std::uint32_t mode;
    bool other;  // what was removed was not an ordinary file
  } cases[] = {
      {"link", 0600, true},
      {"dangling", 0640, true},
      {"left over", 0644, false},
      {"new", 0600, false},
  };
  // Under 077 a plain creation with 0640 or 0644 would end as 0600, so those two rows fail unless
  // the mode is set apart from the umask.
  const mode_t umask_before = ::umask(077);  // a narrow umask does not narrow the mode asked
  for (const auto& c : cases) {
    File file{kvot::testing::Disk()};
    // Starts false, so the true expected for both links can come only from CreateNoFollow.
    bool other = false;
    ASSERT_EQ(file.CreateNoFollow(dir_.File(c.name), c.mode, &other), dos::kOk) << c.name;
    ASSERT_EQ(file.Write("new", 3), dos::kOk) << c.name;
    ASSERT_EQ(file.Close(), dos::kOk) << c.name;
    EXPECT_EQ(other, c.other) << c.name;
    EXPECT_FALSE(fs::is_symlink(dir_.File(c.name))) << c.name;
    EXPECT_EQ(testing::ReadBytes(dir_.File(c.name)), (std::vector<std::uint8_t>{'n', 'e', 'w'}))
        << c.name;
    EXPECT_EQ(testing::PermissionsOf(dir_.File(c.name)), c.mode) << c.name;
  }
  ::umask(umask_before);
  EXPECT_EQ(Target(), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
  EXPECT_FALSE(fs::exists(dir_.File("missing")));
  File file{kvot::testing::Disk()};
  bool other = false;
  // A directory with the name is not removed to make room; the creation is refused.
  EXPECT_EQ(file.CreateNoFollow(dir_.path(), 0600, &other), dos::kAccessDenied);
  std::uint32_t mode = 0;
  // "link" is by now the ordinary file that the first row made with 0600, no longer a link.
  EXPECT_EQ(FileMode(kvot::testing::Disk(), dir_.File("link"), &mode), dos::kOk);
  EXPECT_EQ(mode, 0600u);
}

TEST_F(FileNoFollowTest, ALockTestTakesNoLock) {
  testing::WriteBytes(dir_.File("KVOT1.DAT"), std::vector<std::uint8_t>(67, 0));
  // 4294967296, far past the 67 bytes of the file and too large for 32 bits: regions may lie where
  // the file has no bytes.
  const std::uint64_t far = std::uint64_t{1} << 32;
  File holder{kvot::testing::Disk()};
  File looker{kvot::testing::Disk()};
  ASSERT_EQ(holder.OpenExisting(dir_.File("KVOT1.DAT"), kOpenReadWrite), dos::kOk);
  ASSERT_EQ(looker.OpenExisting(dir_.File("KVOT1.DAT"), kOpenReadWrite), dos::kOk);
  // Before each test of a region, held has the opposite of the answer expected, so a call that
  // left it unset would fail.
  bool held = true;
  ASSERT_EQ(looker.TestRegion(far, 1, &held), dos::kOk);
  EXPECT_FALSE(held);
  ASSERT_EQ(holder.LockRegion(far, 1), dos::kOk);  // the test left nothing behind
  ASSERT_EQ(looker.TestRegion(far, 1, &held), dos::kOk);
  EXPECT_TRUE(held);
  // The lock covers the single byte at far, so a range that starts at far + 1 touches it without
  // overlapping.
  ASSERT_EQ(looker.TestRegion(far + 1, 10, &held), dos::kOk);
  EXPECT_FALSE(held);
  std::uint32_t mode = 0;
  ASSERT_EQ(holder.Mode(&mode), dos::kOk);
  EXPECT_EQ(mode, testing::PermissionsOf(dir_.File("KVOT1.DAT")));
}

TEST_F(FileNoFollowTest, WhatANameLeadsToForAFileToBePutThere) {
  using Kind = FileFacts::Kind;
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  fs::create_directory(dir_.File("sub"));
  // A relative target is read from the directory of the link, so from "sub" it leads up to
  // target_.
  fs::create_symlink("../target", dir_.File("sub/up"));
  fs::create_hard_link(target_, dir_.File("second name"));
  fs::create_symlink("/dev/stdout", dir_.File("out"));
  fs::create_symlink("/dev/../proc/self/fd/1", dir_.File("sub/proc"));
  fs::create_symlink(dir_.File("missing"), dir_.File("dangling"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  // Device and inode together identify a file whatever name led to it, which is how the rows for
  // the link and the second name are matched with target_.
  struct stat target_stat {};
  ASSERT_EQ(::stat(target_.c_str(), &target_stat), 0);
  const struct {
    std::string name;
    bool exists;
    Kind kind;
    bool is_target;
    // The /proc/self/fd name reached, or empty if there is none. When it is set, the loop checks
    // nothing else of the row.
    std::string proc;
  } cases[] = {
      {target_, true, Kind::kRegular, true, ""},
      {dir_.File("sub/up"), true, Kind::kRegular, true, ""},
      {dir_.File("second name"), true, Kind::kRegular, true, ""},
      {dir_.File("sub"), true, Kind::kDirectory, false, ""},
      {dir_.File("pipe"), true, Kind::kFifo, false, ""},
      {"/dev/null", true, Kind::kDevice, false, ""},
      {"/dev/stdout", true, Kind::kRegular, false, "/proc/self/fd/1"},
      {dir_.File("out"), true, Kind::kRegular, false, "/proc/self/fd/1"},
      {"/proc/self/fd/0", true, Kind::kRegular, false, "/proc/self/fd/0"},
      {dir_.File("missing"), false, Kind::kRegular, false, ""},
      {dir_.File("dangling"), false, Kind::kRegular, false, ""},
      {dir_.File("no/such/dir"), false, Kind::kRegular, false, ""},
  };
  for (const auto& c : cases) {
    FileFacts facts;
    // A name that leads nowhere is no error: the look-up succeeds and facts.exists tells the
    // absence, also for a dangling link or a missing directory on the way.
    ASSERT_EQ(LookAtFile(kvot::testing::Disk(), c.name, &facts), dos::kOk) << c.name;
    EXPECT_EQ(facts.proc_target, c.proc) << c.name;
    // What a standard descriptor is depends on how the test runs.
    if (!c.proc.empty()) continue;
    EXPECT_EQ(facts.exists, c.exists) << c.name;
    if (c.exists) {
      EXPECT_EQ(facts.kind, c.kind) << c.name;
    }
    EXPECT_EQ(
        facts.exists && facts.device == target_stat.st_dev && facts.inode == target_stat.st_ino,
        c.is_target)
        << c.name;
    if (c.is_target) {
      EXPECT_EQ(facts.mode, 0640u) << c.name;
    }
  }
  // "/dev/../proc" is in /proc too.
  FileFacts facts;
  ASSERT_EQ(LookAtFile(kvot::testing::Disk(), dir_.File("sub/proc"), &facts), dos::kOk);
  EXPECT_EQ(facts.proc_target, "/proc/self/fd/1");
}

}  // namespace
}  // namespace kvot
