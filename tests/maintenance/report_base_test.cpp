/*
 * Checks the one-line explanation given when a report cannot be posted to the message base, and
 * the dry run that predicts such a failure beforehand. The fixture builds an in-memory drive C:
 * and a configuration holding a path for each of the three base formats, and the tests switch
 * between them through the save format number. One test feeds statuses to PostingFailureLine; the
 * other takes statuses from ForeseePostingFailure and passes two of them on to PostingFailureLine,
 * so prediction and wording are checked together.
 */
#include "maintenance/report_base.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "msgbase/hudson_base.h"
#include "msgbase/jam_area_path.h"
#include "msgbase/jam_base.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/status.h"
#include "test_support.h"

namespace kvot {
namespace {

class ReportBaseTest : public ::testing::Test {
 protected:
  // The directory is made in the body, not the initializer list, because File() reads root_, which
  // is declared after memory_ and must already be built.
  ReportBaseTest() : config_(ConfigRecord::NewConfiguration()) {
    testing::MakeDirectories(memory_.files, File("MSG"));
    ::setenv("KVOT_DRIVES", ("C=" + root_).c_str(), 1);
    config_.Set(ConfigRecord::kHudsonPath, "C:\\MSG\\");
    config_.Set(ConfigRecord::kJamPath, "C:\\MSG\\OLDQUEST");
    config_.Set(ConfigRecord::kFidoPath, "C:\\MSG\\");
    config_.SetHudsonBoard(7);
  }
  // The environment belongs to the whole process, so the mapping is removed here to keep it from
  // reaching tests that run later.
  ~ReportBaseTest() override { ::unsetenv("KVOT_DRIVES"); }

  // Takes a name already written with forward slashes and without a drive: "MSG/OLDQUEST" gives
  // "/c/MSG/OLDQUEST", the expected mapping of C:\MSG\OLDQUEST.
  std::string Mapped(const std::string& name) const { return root_ + "/" + name; }
  std::string File(const std::string& name) const { return Mapped(name); }

  // Drive C: in memory, where the process is an ordinary user: a file or directory without
  // write permission refuses it.
  testing::MemoryEnv memory_;
  const std::string root_ = "/c";
  ConfigRecord config_;
};

TEST_F(ReportBaseTest, TheLineNamesTheBaseAsConfiguredAndMappedAndWhyThePostingFailed) {
  config_.SetOldQuestionFormat(2);
  // A failure that names a file gives its reason.
  const Status created = kvot::File(memory_.files).Create("C:\\MSG\\NONE\\OLDQUEST.jhr");
  ASSERT_EQ(created, dos::kPathNotFound);
  // The failed create was for a file under C:\MSG\NONE, yet the line names the configured area;
  // only the reason is taken from the status.
  EXPECT_EQ(PostingFailureLine(memory_.env, config_, created),
            "cannot post to the JAM area C:\\MSG\\OLDQUEST (mapped to " + Mapped("MSG/OLDQUEST") +
                "): No such file or directory");
  // One that names none, the base's own error.
  const struct {
    std::uint8_t format;
    std::uint16_t error;
    std::string line;
  } cases[] = {
      {2, dos::kAccessDenied,
       "cannot post to the JAM area C:\\MSG\\OLDQUEST (mapped to " + Mapped("MSG/OLDQUEST") +
           "): another program kept the base locked"},
      {1, msg::kNoMessageNumberLeft,
       "cannot post to the Hudson Message Base C:\\MSG\\ (mapped to " + Mapped("MSG/") +
           "), board 7: the base has no message number left"},
      {1, msg::HudsonMessageBase::kBaseDamaged,
       "cannot post to the Hudson Message Base C:\\MSG\\ (mapped to " + Mapped("MSG/") +
           "), board 7: the base's files are incomplete or their sizes disagree"},
      {3, dos::kDiskWriteError,
       "cannot post to the Fido *.MSG directory C:\\MSG\\ (mapped to " + Mapped("MSG/") +
           "): write error (disk full?)"},
      {9, msg::kUnknownFormatError,
       "Old Question Save Format 9 names no message base (0 keeps no report, 1 Hudson, 2 JAM, "
       "3 Fido *.MSG)"},
  };
  for (const auto& c : cases) {
    config_.SetOldQuestionFormat(c.format);
    // These statuses carry a bare code, so the wording has to come from the code and the format.
    // Format 9 matches no base, and its line therefore shows no path at all.
    EXPECT_EQ(PostingFailureLine(memory_.env, config_, Status::Error(c.error)), c.line) << c.line;
  }
  config_.SetOldQuestionFormat(2);
  config_.Set(ConfigRecord::kJamPath, "Q:\\MSG\\OLDQUEST");
  // With no mapping for Q: there is no "mapped to" part; the line shows the current KVOT_DRIVES
  // value instead, here (C=/c).
  EXPECT_EQ(PostingFailureLine(memory_.env, config_, Status::Error(dos::kBadDrive)),
            "cannot post to the JAM area Q:\\MSG\\OLDQUEST: drive Q: is not mapped by KVOT_DRIVES "
            "(C=" +
                root_ + ")");
  // The status still says path not found, but an empty setting must be reported as such, without a
  // path or a mapping.
  config_.Set(ConfigRecord::kJamPath, "");
  EXPECT_EQ(PostingFailureLine(memory_.env, config_, Status::Error(dos::kPathNotFound)),
            "cannot post to the JAM area: its path in the configuration is empty");
}

TEST_F(ReportBaseTest, ADryRunForeseesABaseItCouldNotWriteWithoutTouchingIt) {
  testing::MakeDirectories(memory_.files, File("LOCKED"));
  // The header file exists, though empty, so that a case can make it read-only; the snapshot below
  // is taken after this setup and holds only what the prediction must leave alone.
  testing::WriteBytes(memory_.files, File("MSG/MSGHDR.BBS"), {});
  ASSERT_EQ(memory_.memory.ChangeMode(File("LOCKED"), 0555), 0);
  const auto before = testing::SnapshotFiles(memory_.files, root_);
  const struct {
    const char* name;
    std::uint8_t format;
    // Has to be the path that the case's format uses, since the other paths keep whatever earlier
    // cases set.
    StringField setting;
    const char* path;
    int readonly_header;  // chmod of MSGHDR.BBS, 0 for none
    // The error to be foreseen; 0 means the posting is expected to succeed.
    std::uint16_t error;
  } cases[] = {
      {"Hudson, files missing in a directory that takes them", 1, ConfigRecord::kHudsonPath,
       "C:\\MSG\\", 0, 0},
      {"Hudson, a file it may not write", 1, ConfigRecord::kHudsonPath, "C:\\MSG\\", 0444,
       dos::kAccessDenied},
      {"Hudson, a missing directory", 1, ConfigRecord::kHudsonPath, "C:\\NONE\\", 0,
       dos::kPathNotFound},
      {"JAM, a new area", 2, ConfigRecord::kJamPath, "C:\\MSG\\OLDQUEST", 0, 0},
      {"JAM, a directory it may not write", 2, ConfigRecord::kJamPath, "C:\\LOCKED\\OLDQUEST", 0,
       dos::kAccessDenied},
      {"JAM, a missing directory", 2, ConfigRecord::kJamPath, "C:\\NONE\\OLDQUEST", 0,
       dos::kPathNotFound},
      {"Fido", 3, ConfigRecord::kFidoPath, "C:\\MSG", 0, 0},
      {"Fido, a directory it may not write", 3, ConfigRecord::kFidoPath, "C:\\LOCKED\\", 0,
       dos::kAccessDenied},
      {"Fido, a missing directory", 3, ConfigRecord::kFidoPath, "C:\\NONE", 0, dos::kPathNotFound},
      {"no format", 9, ConfigRecord::kFidoPath, "C:\\MSG\\", 0, msg::kUnknownFormatError},
      {"an empty path", 3, ConfigRecord::kFidoPath, "", 0, dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    config_.SetOldQuestionFormat(c.format);
    config_.Set(c.setting, c.path);
    // Sets the mode in every case, so the 0444 of the second case is back to 0666 before the
    // third. Any nonzero value selects 0444.
    ASSERT_EQ(
        memory_.memory.ChangeMode(File("MSG/MSGHDR.BBS"), c.readonly_header != 0 ? 0444 : 0666), 0);
    EXPECT_EQ(ForeseePostingFailure(memory_.env, config_), c.error) << c.name;
  }
  ASSERT_EQ(memory_.memory.ChangeMode(File("MSG/MSGHDR.BBS"), 0666), 0);
  // Missing base files must not have been created, even in the cases where a posting was foreseen
  // to work.
  EXPECT_EQ(testing::SnapshotFiles(memory_.files, root_), before);

  // What is foreseen of a file names it, and the line gives its reason; a refusal of the base's
  // own is in the base's words.
  config_.SetOldQuestionFormat(2);
  config_.Set(ConfigRecord::kJamPath, "C:\\NONE\\OLDQUEST");
  const Status missing = ForeseePostingFailure(memory_.env, config_);
  EXPECT_TRUE(missing.names_file()) << missing;
  EXPECT_EQ(PostingFailureLine(memory_.env, config_, missing),
            "cannot post to the JAM area C:\\NONE\\OLDQUEST (mapped to " + Mapped("NONE/OLDQUEST") +
                "): No such file or directory");
  // The trailing backslash leaves no base name such as OLDQUEST for the area's files, so the
  // refusal comes from the JAM code itself and not from a failed file operation.
  config_.Set(ConfigRecord::kJamPath, "C:\\MSG\\");
  const Status directory = ForeseePostingFailure(memory_.env, config_);
  EXPECT_EQ(directory, msg::JamMessageBase::kAreaPathIsDirectory);
  EXPECT_FALSE(directory.names_file());
  EXPECT_EQ(PostingFailureLine(memory_.env, config_, directory),
            "cannot post to the JAM area C:\\MSG\\ (mapped to " + Mapped("MSG/") +
                "): " + std::string(msg::kPathNamesADirectory));
}

}  // namespace
}  // namespace kvot
