// Saving and leaving without saving, against the bytes of KVOT.CFG.
#include "config_editor/configuration_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "editor_fixture.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/record_file.h"
#include "shared/locked_file.h"

namespace kvot::testing {
namespace {

std::vector<std::uint8_t> Bytes(const ConfigRecord& record) {
  return std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end());
}

// A record with something in every byte the editor has no screen for.
ConfigRecord RecordWithHiddenBytes() {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  auto bytes = record.bytes();
  for (std::size_t i = 618; i < 669; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);  // reserved
  for (std::size_t i = 771; i < 811; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);  // reserved
  record.Set(ConfigRecord::kBbsPath, "C:\\BBS\\OLD\\LONG\\PATH\\");
  record.Set(ConfigRecord::kBbsPath, "C:\\B\\");  // its tail keeps the longer value
  record.Set(ConfigRecord::kSysopName, "SYSOP");
  bytes[359 + 40] = 'T';  // a string tail far past the length
  return record;
}

class SaveTest : public EditorTest {
 protected:
  explicit SaveTest(bool on_disk = false) : EditorTest(on_disk) {}

  // Paths (two steps right of "Misc"), "Line Path", a new value, back to the bar.
  void EditLinePath(const std::string& value) {
    OpenBarItem(2);
    keys_.Press(kDown).Press(kEnter).Type(value).Press(kEnter).Press(kEscape);
  }
};

TEST_F(SaveTest, NewConfigurationSavedUnchangedIs811BytesOfDefaults) {
  keys_.Type("y");
  SaveAndQuit();
  EXPECT_EQ(Run().exit_code, 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(files_, ConfigPath());
  ASSERT_EQ(bytes.size(), 811u);
  std::vector<std::uint8_t> expected(811, 0);
  expected[0] = 1;
  expected[603] = 1;
  expected[605] = 5;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
  }
}

TEST_F(SaveTest, BytesWithoutAScreenComeBackUnchanged) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(original));

  // An edit changes the length byte and the characters only.
  EditLinePath("x:");
  SaveAndQuit();
  Run();
  ConfigRecord expected = original;
  expected.Set(ConfigRecord::kLinePath, "X:");
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(expected));
}

TEST_F(SaveTest, ExitWithoutSavingLeavesTheFileAsItWas) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  EditLinePath("c:");
  QuitWithoutSaving();
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(original));
}

TEST_F(SaveTest, ALongerFileIsReadFromItsStartAndCutTo811BySaving) {
  const std::vector<std::uint8_t> record = Bytes(RecordWithHiddenBytes());
  std::vector<std::uint8_t> longer(1000, 0xEE);
  std::copy(record.begin(), record.end(), longer.begin());
  WriteBytes(files_, ConfigPath(), longer);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), record);
}

TEST_F(SaveTest, AFileShorterThanARecordIsNewButKeptUntilSaved) {
  const std::vector<std::uint8_t> damaged(100, 0x41);
  WriteBytes(files_, ConfigPath(), damaged);
  keys_.Check([&] { ExpectText(screen_, 2, 6, "Misc"); });  // no create dialogue
  QuitWithoutSaving();
  Run();
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), damaged);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(ConfigRecord::NewConfiguration()));
}

TEST_F(SaveTest, AFailedWriteEndsWithAMessageOnTheRestoredScreenAndKeepsTheRest) {
  const ConfigRecord original = RecordWithHiddenBytes();
  std::vector<std::uint8_t> on_disk = Bytes(original);
  on_disk.resize(900, 0x55);
  WriteBytes(files_, ConfigPath(), on_disk);
  screen_.WriteText(1, 1, "C:\\>", 0x07);
  screen_.SetCursor(1, 5);

  EditLinePath("d:");
  SaveAndQuit();
  watched_.SetWriteFault([](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    *before = 60;  // the disk fills up 60 bytes into the record
    return ENOSPC;
  });
  const EditorOutcome outcome = Run();
  watched_.SetWriteFault(nullptr);

  EXPECT_EQ(outcome.exit_code, dos::kDiskWriteError);
  EXPECT_NE(outcome.message.find("to replace " + ConfigPath()), std::string::npos)
      << outcome.message;
  EXPECT_NE(outcome.message.find("cannot write " + root_ + "/kcfg"), std::string::npos)
      << outcome.message;
  EXPECT_NE(outcome.message.find("not saved"), std::string::npos) << outcome.message;
  ExpectRow(screen_, 1, RowOf({{1, "C:\\>"}}));
  ExpectRow(screen_, 2, std::string(80, ' '));
  EXPECT_EQ(screen_.cursor_column(), 5);

  // The record went into a new file, which went again: the file is as it was, every byte and
  // its length.
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), on_disk);
  EXPECT_EQ(SnapshotFiles(files_, root_).size(), 1u);
}

TEST_F(SaveTest, ALockHeldElsewhereEndsTheSaveBeforeAnythingIsWritten) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  RecordFile other(files_);
  ASSERT_EQ(other.Open(ConfigPath(), ConfigRecord::kSize, kOpenReadWrite), dos::kOk);
  // The other program takes the lock once the editor has loaded, before its first key.
  keys_.Check([&] { ASSERT_TRUE(LockRecordsOnce(other, 1, 1)); });
  EditLinePath("e:");
  SaveAndQuit();
  const EditorOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_NE(outcome.message.find("File Lock Timeout."), std::string::npos) << outcome.message;
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(original));
  // Six attempts with three 500 ms waits after each.
  EXPECT_EQ(std::count(sleeper_.sleeps().begin(), sleeper_.sleeps().end(), 500u), 18);
}

TEST_F(SaveTest, ALockHeldElsewhereAtLoadingEndsWithCodeZero) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  RecordFile other(files_);
  ASSERT_EQ(other.Open(ConfigPath(), ConfigRecord::kSize, kOpenReadWrite), dos::kOk);
  ASSERT_TRUE(LockRecordsOnce(other, 1, 1));
  const EditorOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.message.find("locked"), std::string::npos) << outcome.message;
  EXPECT_EQ(sleeper_.total(), 9000u);
}

TEST_F(SaveTest, AFileThatCannotBeCreatedEndsWithItsErrorNumber) {
  const std::string path = Path("missing/KVOT.CFG");
  keys_.Type("y");
  const EditorOutcome outcome = RunEditor(env_, screen_, keys_, shell_, {path});
  EXPECT_EQ(outcome.exit_code, dos::kPathNotFound);
  EXPECT_NE(outcome.message.find("cannot create " + path), std::string::npos) << outcome.message;
}

// Acts once, at the first wait for a refused lock (500 ms; windows explode in shorter steps).
class ActingSleeper final : public Sleeper {
 public:
  explicit ActingSleeper(std::function<void()> act) : act_(std::move(act)) {}
  void SleepMilliseconds(unsigned milliseconds) override {
    if (act_ && milliseconds == 500) std::exchange(act_, nullptr)();
  }

 private:
  std::function<void()> act_;
};

// The tests that need another user, on disk.
class SaveOnDiskTest : public SaveTest {
 protected:
  SaveOnDiskTest() : SaveTest(true) {}
};

TEST_F(SaveOnDiskTest, TheNewFileKeepsTheOwnerAndModeAndTakesTheLinkedFilesPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const ConfigRecord original = RecordWithHiddenBytes();
  ASSERT_EQ(::mkdir(Path("etc").c_str(), 0755), 0);
  const std::string real = Path("etc/KVOT.CFG");
  WriteBytes(files_, real, Bytes(original));
  ASSERT_EQ(::chown(real.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(real.c_str(), ConfigPath().c_str()), 0);

  EditLinePath("d:");
  SaveAndQuit();
  EXPECT_EQ(Run().exit_code, 0);
  struct stat link;
  ASSERT_EQ(::lstat(ConfigPath().c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ConfigRecord expected = original;
  expected.Set(ConfigRecord::kLinePath, "D:");
  EXPECT_EQ(ReadBytes(files_, real), Bytes(expected));
  EXPECT_EQ(SnapshotFiles(files_, root_).size(), 2u) << "no new file is left beside it";
}

TEST_F(SaveTest, AFileWithASecondNameIsWrittenInPlaceUnderBoth) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  const std::string second = Path("DOOR.CFG");
  ASSERT_EQ(files_.Link(ConfigPath(), second), 0);
  EditLinePath("d:");
  SaveAndQuit();
  EXPECT_EQ(Run().exit_code, 0);
  ConfigRecord expected = original;
  expected.Set(ConfigRecord::kLinePath, "D:");
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(expected));
  EXPECT_EQ(ReadBytes(files_, second), Bytes(expected));
}

TEST_F(SaveTest, TheNameHoldsALockedFileFromTheSavesLockToItsEnd) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  const LockRegion region = RecordLockRegion(1, 1, ConfigRecord::kSize);
  // A door that opened the old file before the save, and one that opens the name once the new
  // file has taken it: both find the record's region locked until the save has ended.
  File before(files_);
  ASSERT_EQ(before.OpenExisting(ConfigPath(), kOpenReadWrite), dos::kOk);
  int renames = 0;
  watched_.SetObserver([&](const FileEvent& event) {
    if (event.kind != FileEvent::Kind::kRename && event.kind != FileEvent::Kind::kSyncDirectory) {
      return;
    }
    ++renames;
    File after(files_);
    ASSERT_EQ(after.OpenExisting(ConfigPath(), kOpenReadWrite), dos::kOk);
    for (File* door : {&before, &after}) {
      bool held = false;
      ASSERT_EQ(door->TestRegion(region.offset, region.length, &held), dos::kOk);
      EXPECT_TRUE(held) << (door == &before ? "the old file" : "the new file");
    }
    // The new file is whole before it has the name.
    std::vector<std::uint8_t> record(ConfigRecord::kSize);
    std::size_t got = 0;
    ASSERT_EQ(after.Read(record.data(), record.size(), &got), dos::kOk);
    EXPECT_EQ(got, ConfigRecord::kSize);
  });
  EditLinePath("d:");
  SaveAndQuit();
  EXPECT_EQ(Run().exit_code, 0);
  watched_.SetObserver(nullptr);
  EXPECT_EQ(renames, 2);
  bool held = true;
  ASSERT_EQ(before.TestRegion(region.offset, region.length, &held), dos::kOk);
  EXPECT_FALSE(held);
  // The old file was never written: a door reading it under its lock finds the old record.
  std::vector<std::uint8_t> old(ConfigRecord::kSize);
  std::size_t got = 0;
  ASSERT_EQ(before.Read(old.data(), old.size(), &got), dos::kOk);
  EXPECT_EQ(old, Bytes(original));
}

TEST_F(SaveTest, ANameReplacedWhileTheSaveWaitsForItsLockIsLockedAgain) {
  const ConfigRecord original = RecordWithHiddenBytes();
  WriteConfig(original);
  ConfigRecord theirs = original;
  theirs.Set(ConfigRecord::kSysopName, "THEIRS");
  // The old file has further names, so that it would be written in place.
  ASSERT_EQ(files_.Link(ConfigPath(), Path("DOOR.CFG")), 0);
  ASSERT_EQ(files_.Link(ConfigPath(), Path("NODE2.CFG")), 0);
  // Another editor saves while this one waits: it holds the old file's lock, renames its new
  // file over the name and ends.
  RecordFile other(files_);
  ASSERT_EQ(other.Open(ConfigPath(), ConfigRecord::kSize, kOpenReadWrite), dos::kOk);
  keys_.Check([&] { ASSERT_TRUE(LockRecordsOnce(other, 1, 1)); });
  ActingSleeper sleeper([&] {
    WriteBytes(files_, Path("theirs.tmp"), Bytes(theirs));
    ASSERT_EQ(files_.Rename(Path("theirs.tmp"), ConfigPath()), 0);
    other.Close();
  });
  Env acting{env_.files, clock_, sleeper};
  EditLinePath("d:");
  SaveAndQuit();
  EXPECT_EQ(Run(acting).exit_code, 0);
  // The last save wins, whole; it went to the file that the name held when it was locked, not
  // into the old one.
  ConfigRecord expected = original;
  expected.Set(ConfigRecord::kLinePath, "D:");
  EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(expected));
  EXPECT_EQ(ReadBytes(files_, Path("DOOR.CFG")), Bytes(original));
  EXPECT_EQ(SnapshotFiles(files_, root_).size(), 3u);
}

TEST_F(SaveOnDiskTest, AFileThatCannotBeReplacedWithItsOwnerIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases need a second user";
  constexpr uid_t kNobody = 65534;
  const struct {
    const char* name;
    uid_t file_owner;
    mode_t directory_mode;
  } cases[] = {
      // Only root may give the new file to the old one's owner.
      {"a file of another user", 1234, 0777},
      // The editor's user may write the file but make no new one beside it.
      {"a directory closed to new files", kNobody, 0555},
  };
  const ConfigRecord original = RecordWithHiddenBytes();
  ConfigRecord expected = original;
  expected.Set(ConfigRecord::kLinePath, "D:");
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
    WriteConfig(original);
    ASSERT_EQ(::chown(ConfigPath().c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(::chmod(ConfigPath().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(root_.c_str(), c.directory_mode), 0);
    EditLinePath("d:");
    SaveAndQuit();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      const EditorOutcome outcome = RunEditor(env_, screen_, keys_, shell_, {ConfigPath()});
      ::_exit(dropped && outcome.exit_code == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    keys_ = ScriptedKeySource();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_EQ(ReadBytes(files_, ConfigPath()), Bytes(expected)) << c.name;
    struct stat st;
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.file_owner) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0666u) << c.name;
    EXPECT_EQ(SnapshotFiles(files_, root_).size(), 1u) << c.name;
  }
  ASSERT_EQ(::chmod(root_.c_str(), 0700), 0);
}

}  // namespace
}  // namespace kvot::testing
