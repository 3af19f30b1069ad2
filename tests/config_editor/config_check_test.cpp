// kvotcfg --check: one line per problem of a configuration, naming the field's label and the
// path, and nothing for a sound one.
#include "config_editor/config_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "editor_fixture.h"
#include "platform/env.h"
#include "platform/memory_file_system.h"
#include "shared/locked_file.h"

namespace kvot::testing {
namespace {

std::vector<std::uint8_t> Bytes(const ConfigRecord& record) {
  return std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end());
}

// Holds a sound tree and a sound configuration, from which a test departs by one change at a time.
// Problems() writes config_ to the file before checking, so a change to config_ needs no write of
// its own there.
class ConfigCheckTest : public ::testing::Test {
 protected:
  // The tree in memory, or with `on_disk` in a fresh directory on disk, where another process
  // can hold a lock.
  explicit ConfigCheckTest(bool on_disk = false)
      : files_(on_disk ? Disk() : memory_),
        root_(on_disk ? disk_.emplace().path() : std::string("/tree")) {
    // The cases below rely on what is absent here: names such as NODE1, HMB, NOLOGS, nobbs and
    // nofido must not be added.
    for (const char* directory : {"bbs", "ra", "ra/msg", "kvot", "logs", "msg", "fido"}) {
      MakeDirectories(files_, Path(directory));
    }
    // Host paths, and DOS paths on a drive that KVOT_DRIVES maps to the tree (found whatever
    // the case of the names on disk).
    config_ = ConfigRecord::NewConfiguration();
    config_.SetBbsSoftware(2);
    config_.Set(ConfigRecord::kBbsPath, Path("bbs/"));
    config_.Set(ConfigRecord::kUserFilesPath, "C:\\RA\\");
    config_.Set(ConfigRecord::kHudsonPath, "C:\\RA\\MSG\\");
    config_.Set(ConfigRecord::kDataPath, "C:\\KVOT\\");
    config_.Set(ConfigRecord::kMaintLogPath, "C:\\LOGS\\ZTK.LOG");
    config_.Set(ConfigRecord::kFidoPath, Path("fido/"));
    // The last part is the base name of the area's files, not a directory. Its parent `msg`
    // exists, which is enough for the check to accept the path.
    config_.Set(ConfigRecord::kJamPath, Path("msg/votes"));
    config_.SetHudsonBoard(7);
    config_.SetDaysToRun(30);
    // Format 2 is JAM, so the JAM cases need no change of format, while the Hudson and Fido cases
    // have to select 1 or 3 first.
    config_.SetOldQuestionFormat(2);
    WriteNightFiles();
  }

  // What the night needs: the user files of Remote Access 2.0 with one user, and the door's
  // data files with one user and no question.
  void WriteNightFiles() {
    // The sizes are one record each: 1014 bytes for a 2.0 user, 8 for an index entry and 67 for a
    // door user. Zero-filled contents are enough for the check to find no problem. The test of the
    // night's needs calls this again before each case to bring back what the case before removed
    // or cut.
    WriteBytes(files_, Path("ra/USERS.BBS"), std::vector<std::uint8_t>(1014));
    WriteBytes(files_, Path("ra/USERSIDX.BBS"), std::vector<std::uint8_t>(8));
    WriteBytes(files_, Path("kvot/KVOT1.DAT"), std::vector<std::uint8_t>(67));
    WriteBytes(files_, Path("kvot/KVOT2.DAT"), {});
  }

  // Returns the problems and drops the warnings, so a test that cares about warnings has to call
  // CheckConfigurationFindings itself.
  std::vector<std::string> Problems() {
    WriteBytes(files_, path_, Bytes(config_));
    return CheckConfigurationFindings(files_, path_, ReadConfiguration(files_, path_, retry_))
        .problems;
  }

  // root_ + "/" + name
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // The order of the members matters, because they are initialised in the order of declaration and
  // not in that of the constructor's list. memory_ and disk_ must exist before files_ and root_
  // are set from them; emplacing into a disk_ that is constructed later would lose the directory.
  MemoryFileSystem memory_;
  std::optional<TempDir> disk_;
  FileSystem& files_;
  const std::string root_;
  ScopedEnvironment drives_{"KVOT_DRIVES", "C=" + root_};
  const std::string path_ = Path("KVOT.CFG");
  ConfigRecord config_;
  FakeClock clock_{{}};
  // Shared by env_ and retry_, so total() counts the waits of both ways into the check.
  RecordingSleeper sleeper_;
  Env env_{files_, clock_, sleeper_};
  LockRetry retry_{sleeper_};
};

// The tree on disk, where another process holds the configuration's lock.
class ConfigCheckOnDiskTest : public ConfigCheckTest {
 protected:
  // LockHolder is given a path and no file system, so the file it locks has to be on the real
  // disk.
  ConfigCheckOnDiskTest() : ConfigCheckTest(true) {}
};

// A configuration is sound with any of the four message formats, since the fixture gives each of
// them a usable path.
TEST_F(ConfigCheckTest, ASoundTreeHasNoProblem) {
  for (std::uint8_t format = 0; format <= 3; ++format) {
    config_.SetOldQuestionFormat(format);
    EXPECT_EQ(Problems(), std::vector<std::string>{}) << int{format};
  }
  // The file still holds the configuration the last Problems() call wrote, the one with format 3.
  // A sound file gives exit code 0 and no output at all.
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(env_, path_, out), 0);
  EXPECT_EQ(out.str(), "");
}

// Each case makes one fault in a sound configuration and expects exactly one line. Comparing the
// whole list also catches a second line that follows from the same fault.
TEST_F(ConfigCheckTest, OneLinePerProblem) {
  const std::string root = root_;
  const std::string file = path_;
  const struct {
    const char* what;
    std::function<void(ConfigRecord&)> change;
    std::string line;
  } cases[] = {
      {"BBS Software 0", [](ConfigRecord& c) { c.SetBbsSoftware(0); },
       "BBS Software: 0 is neither 1 (Remote Access 1.11) nor 2 (Remote Access 2.0)"},
      {"a missing host directory",
       [&](ConfigRecord& c) { c.Set(ConfigRecord::kBbsPath, root + "/nobbs/"); },
       "BBS Path: " + root + "/nobbs: Directory Does Not Exist"},
      {"a missing DOS directory",
       [](ConfigRecord& c) { c.Set(ConfigRecord::kLinePath, "C:\\NODE1\\"); },
       "Line Path: C:\\NODE1 (mapped to " + root + "/NODE1): Directory Does Not Exist"},
      {"a file, not a directory",
       [&](ConfigRecord& c) { c.Set(ConfigRecord::kDoorLogPath, root + "/KVOT.CFG/"); },
       "Kvot Log Path: " + root + "/KVOT.CFG: not a directory"},
      {"no final separator", [](ConfigRecord& c) { c.Set(ConfigRecord::kDataPath, "C:\\KVOT"); },
       "Data File Path: C:\\KVOT (mapped to " + root +
           "/kvot): does not end with \\ (file names are appended to it as it stands)"},
      {"an unmapped drive",
       [](ConfigRecord& c) { c.Set(ConfigRecord::kUserFilesPath, "Q:\\RA\\"); },
       "User Files Path: Q:\\RA (drive not mapped in KVOT_DRIVES): drive letter not mapped (see "
       "KVOT_DRIVES)"},
      {"Node Number", [](ConfigRecord& c) { c.SetNodeNumber(256); },
       "Node Number: 256 is not between 0 and 255"},
      {"Inactivity Timeout", [](ConfigRecord& c) { c.SetInactivityTimeout(1); },
       "Inactivity Timeout: 1 is not between 2 and 99"},
      {"Days to Run", [](ConfigRecord& c) { c.SetDaysToRun(-1); },
       "Days to Run Questions: -1 is not between 0 and 365"},
      {"a format above 3", [](ConfigRecord& c) { c.SetOldQuestionFormat(4); },
       "Save Message Format: 4 is not one of 0 (None), 1 (Hudson Message Base), 2 (JAM), 3 (Fido "
       "*.MSG)"},
      {"Hudson board 0",
       [](ConfigRecord& c) {
         // Hudson is selected first, because the fixture saves to JAM.
         c.SetOldQuestionFormat(1);
         c.SetHudsonBoard(0);
       },
       "Hudson Area #: 0 is not between 1 and 200"},
      {"no Hudson directory",
       [](ConfigRecord& c) {
         c.SetOldQuestionFormat(1);
         c.Set(ConfigRecord::kHudsonPath, "");
       },
       "Hudson Message Base Path: empty, but \"Save Message Format\" is Hudson Message Base"},
      {"a missing Hudson directory, told once",
       [](ConfigRecord& c) {
         // The path is wrong both as a directory and as the chosen message base, yet it may give
         // one line only.
         c.SetOldQuestionFormat(1);
         c.Set(ConfigRecord::kHudsonPath, "C:\\HMB\\");
       },
       "Hudson Message Base Path: C:\\HMB (mapped to " + root + "/HMB): Directory Does Not Exist"},
      {"a missing JAM directory",
       [&](ConfigRecord& c) { c.Set(ConfigRecord::kJamPath, root + "/nomsg/votes"); },
       "JAM Area Path: " + root + "/nomsg/: Directory Does Not Exist"},
      {"a JAM path without a base name",
       [&](ConfigRecord& c) { c.Set(ConfigRecord::kJamPath, root + "/msg/"); },
       "JAM Area Path: " + root + "/msg/: names a directory, not the area's base name"},
      {"a JAM path that names an existing directory",
       [&](ConfigRecord& c) { c.Set(ConfigRecord::kJamPath, root + "/msg"); },
       "JAM Area Path: " + root + "/msg: names a directory, not the area's base name"},
      {"no JAM path", [](ConfigRecord& c) { c.Set(ConfigRecord::kJamPath, ""); },
       "JAM Area Path: empty, but \"Save Message Format\" is JAM"},
      {"a missing Fido directory",
       [&](ConfigRecord& c) {
         c.SetOldQuestionFormat(3);
         c.Set(ConfigRecord::kFidoPath, root + "/nofido/");
       },
       "Fido Message Path: " + root + "/nofido: Directory Does Not Exist"},
      {"a Fido directory without a final separator",
       [&](ConfigRecord& c) {
         // With a host path the missing separator is reported as /, while the DOS path of the Data
         // File Path case above is told to end with \.
         c.SetOldQuestionFormat(3);
         c.Set(ConfigRecord::kFidoPath, root + "/fido");
       },
       "Fido Message Path: " + root +
           "/fido: does not end with / (file names are appended to it as it stands)"},
  };
  // Each case starts again from this copy, so that changes do not add up from case to case.
  const ConfigRecord sound = config_;
  for (const auto& c : cases) {
    config_ = sound;
    c.change(config_);
    EXPECT_EQ(Problems(), std::vector<std::string>{c.line}) << c.what;
  }
}

// Separates what stops the night, a problem, from what the door's first call will mend, a warning.
// The exit code is 1 as soon as there is a problem, and 2 when there are warnings alone.
TEST_F(ConfigCheckTest, WhatTheNightNeeds) {
  const std::string root = root_;
  // ASSERT_EQ leaves just this lambda when it fails: the failure is recorded, but the case goes
  // on.
  const auto remove = [&](const char* name) { ASSERT_EQ(files_.Remove(Path(name)), 0); };
  // In the case of the other version, the 1014 bytes of USERS.BBS are measured in records of 156:
  // 6 x 156 = 936, which leaves the 78 bytes over that the line names. The index record is 8 bytes
  // in both versions, so its count stays 1.
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
    int exit_code;
  } cases[] = {
      {"no USERSIDX.BBS",
       [&] { remove("ra/USERSIDX.BBS"); },
       {"User Files Path: C:\\RA\\USERSIDX.BBS (mapped to " + root +
        "/ra/USERSIDX.BBS): cannot open: no such file; ztk ends with 4"},
       {},
       1},
      {"no USERS.BBS",
       [&] { remove("ra/USERS.BBS"); },
       {"User Files Path: C:\\RA\\USERS.BBS (mapped to " + root +
        "/ra/USERS.BBS): cannot open: no such file; ztk ends with 4"},
       {},
       1},
      {"the user files of the other version",
       [&] { config_.SetBbsSoftware(1); },
       {"BBS Software is Remote Access 1.11, USERS.BBS records of 156 bytes, but C:\\RA\\USERS.BBS "
        "(mapped to " +
        root +
        "/ra/USERS.BBS) holds 1014 bytes (6 records and 78 bytes over) and C:\\RA\\USERSIDX.BBS "
        "(mapped to " +
        root +
        "/ra/USERSIDX.BBS) 1 record; they are the files of Remote Access 2.0 (1014 bytes a "
        "record); ztk ends with 8"},
       {},
       1},
      {"no KVOT1.DAT",
       [&] { remove("kvot/KVOT1.DAT"); },
       {},
       {"Data File Path: C:\\KVOT\\KVOT1.DAT (mapped to " + root +
        "/kvot/KVOT1.DAT): not found; the door makes it on its first call; until then ztk "
        "ends with 5"},
       2},
      {"no KVOT2.DAT",
       [&] { remove("kvot/KVOT2.DAT"); },
       {},
       {"Data File Path: C:\\KVOT\\KVOT2.DAT (mapped to " + root +
        "/kvot/KVOT2.DAT): not found; the door makes it on its first call; until then ztk "
        "ends with 2"},
       2},
      {"a KVOT1.DAT without a user",
       [&] { WriteBytes(files_, Path("kvot/KVOT1.DAT"), {}); },
       {},
       {"Data File Path: C:\\KVOT\\KVOT1.DAT (mapped to " + root +
        "/kvot/KVOT1.DAT): holds no user yet; the door adds one on a user's first call; until "
        "then ztk ends with 5"},
       2},
      {"a KVOT1.DAT shorter than a record",
       [&] { WriteBytes(files_, Path("kvot/KVOT1.DAT"), std::vector<std::uint8_t>(30)); },
       {"Data File Path: C:\\KVOT\\KVOT1.DAT (mapped to " + root +
        "/kvot/KVOT1.DAT): 30 bytes, not one whole record of 67; ztk ends with 5"},
       {},
       1},
      {"a log in a missing directory",
       [&] { config_.Set(ConfigRecord::kMaintLogPath, "C:\\NOLOGS\\ZTK.LOG"); },
       {"ZTK Log Path: C:\\NOLOGS\\ZTK.LOG (mapped to " + root +
        "/NOLOGS/ZTK.LOG): its directory does not exist; ztk ends with 3"},
       {},
       1},
      {"a log path naming a directory",
       [&] { config_.Set(ConfigRecord::kMaintLogPath, "C:\\LOGS"); },
       {"ZTK Log Path: C:\\LOGS (mapped to " + root +
        "/logs): names a directory, not the log file; ztk cannot append to it"},
       {},
       1},
      {"a log on an unmapped drive",
       [&] { config_.Set(ConfigRecord::kMaintLogPath, "Q:\\ZTK.LOG"); },
       {"ZTK Log Path: Q:\\ZTK.LOG (drive not mapped in KVOT_DRIVES): drive letter not mapped "
        "(see KVOT_DRIVES); ztk ends with 15"},
       {},
       1},
      {"no log path",
       [&] { config_.Set(ConfigRecord::kMaintLogPath, ""); },
       {"ZTK Log Path: empty, but ztk writes its log there"},
       {},
       1},
      {"a problem and a warning",
       [&] {
         // One missing file gives a warning and the other a problem, and the problem decides the
         // exit code.
         remove("kvot/KVOT2.DAT");
         remove("ra/USERS.BBS");
       },
       {"User Files Path: C:\\RA\\USERS.BBS (mapped to " + root +
        "/ra/USERS.BBS): cannot open: no such file; ztk ends with 4"},
       {"Data File Path: C:\\KVOT\\KVOT2.DAT (mapped to " + root +
        "/kvot/KVOT2.DAT): not found; the door makes it on its first call; until then ztk "
        "ends with 2"},
       1},
  };
  const ConfigRecord sound = config_;
  for (const auto& c : cases) {
    // Configuration and files are both restored before the change, since a change may touch
    // either. The configuration is written after it, or the check would read the one from before.
    config_ = sound;
    WriteNightFiles();
    c.change();
    WriteBytes(files_, path_, Bytes(config_));
    // The findings are checked as data first, and then once more as the text and exit code that
    // CheckConfiguration makes of the same file.
    const ConfigurationFindings findings =
        CheckConfigurationFindings(files_, path_, ReadConfiguration(files_, path_, retry_));
    EXPECT_EQ(findings.problems, c.problems) << c.what;
    EXPECT_EQ(findings.warnings, c.warnings) << c.what;
    std::ostringstream out;
    EXPECT_EQ(CheckConfiguration(env_, path_, out), c.exit_code) << c.what;
    // Problems are printed before warnings, and only the warnings carry a prefix.
    std::string expected;
    for (const std::string& line : c.problems) expected += line + "\n";
    for (const std::string& line : c.warnings) expected += "warning: " + line + "\n";
    EXPECT_EQ(out.str(), expected) << c.what;
  }
}

// Faults of the file as a whole, found before any field can be judged: the one line names the file
// and not a field's label.
TEST_F(ConfigCheckTest, TheFileItself) {
  std::vector<std::uint8_t> bytes = Bytes(config_);
  const struct {
    const char* what;
    std::function<void()> make;
    std::string line;
  } cases[] = {
      {"missing", [&] { files_.Remove(path_); }, path_ + ": cannot open: no such file"},
      {"empty", [&] { WriteBytes(files_, path_, {}); },
       path_ + ": 0 bytes, less than one configuration record of 811"},
      {"short",
       [&] {
         // 811 - 11 = 800 bytes, a record cut short at its end.
         WriteBytes(files_, path_, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 11));
       },
       path_ + ": 800 bytes, less than one configuration record of 811"},
      {"long",
       [&] {
         // A whole valid record followed by 189 zero bytes. The excess is reported although the
         // fields themselves are sound.
         std::vector<std::uint8_t> longer(1000);
         std::copy(bytes.begin(), bytes.end(), longer.begin());
         WriteBytes(files_, path_, longer);
       },
       path_ + ": 1000 bytes, not one configuration record of 811 (the editor's save cuts the "
               "rest)"},
  };
  for (const auto& c : cases) {
    // Each case replaces or removes the whole file, so none depends on the one before. The fixture
    // does not write the configuration itself, so the file of the first case is already absent and
    // the result of Remove does not matter.
    c.make();
    const std::vector<std::uint8_t> before = ReadBytes(files_, path_);
    std::ostringstream out;
    EXPECT_EQ(CheckConfiguration(env_, path_, out), 1) << c.what;
    EXPECT_EQ(out.str(), c.line + "\n") << c.what;
    EXPECT_EQ(ReadBytes(files_, path_), before) << c.what;  // nothing written, nothing made
    // A check that opened the file in a creating mode would leave an empty one behind; the missing
    // file must still be missing.
    EXPECT_EQ(PathExists(files_, path_), std::string(c.what) != "missing");
  }
}

TEST_F(ConfigCheckOnDiskTest, ALockedFile) {
  // The contents are sound, so that the lock is the one thing left to report.
  WriteBytes(files_, path_, Bytes(config_));
  const LockRegion region = RecordLockRegion(1, 1, ConfigRecord::kSize);
  LockHolder holder(path_, region.offset, region.length);
  // Without the lock the check would read a sound file and return 0, so there is no point in going
  // on.
  ASSERT_TRUE(holder.locked());
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(env_, path_, out), 1);
  EXPECT_EQ(out.str(), path_ + ": File Lock Timeout: locked by another program\n");
  // The waits add up to 18 x 500 = 9000 before the check gives up. A smaller sum would mean that
  // it stopped trying too early.
  EXPECT_EQ(sleeper_.total(), 18u * 500);
}

}  // namespace
}  // namespace kvot::testing
