// kvotcfg --print: every field with the editor's label, from the bytes of KVOT.CFG.
#include "config_editor/config_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/memory_file_system.h"
#include "shared/locked_file.h"
#include "test_support.h"

namespace kvot::testing {
namespace {

// Copies the record's view of its bytes into a vector of its own, the form in which WriteBytes
// takes a whole file.
std::vector<std::uint8_t> Bytes(const ConfigRecord& record) {
  return std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end());
}

// Something of every kind in every field: texts (one in CP437, one empty, one longer than the
// editor lets a user type), signed and unsigned numbers at their ends, flag sets, the format.
ConfigRecord EveryKindOfField() {
  ConfigRecord config;
  config.SetBbsSoftware(2);
  // The record starts out blank and two texts, Line Path and Fido Message Path, are left unset, so
  // the list must also cope with empty values.
  config.Set(ConfigRecord::kBbsPath, "C:\\RA\\");
  config.Set(ConfigRecord::kUserFilesPath, "/srv/bbs/ra/");
  config.Set(ConfigRecord::kHudsonPath, "C:\\RA\\MSG\\");
  config.Set(ConfigRecord::kDataPath, "C:\\KVOT\\");
  config.Set(ConfigRecord::kDoorLogPath, "C:\\KVOT\\LOGS\\");
  config.Set(ConfigRecord::kMaintLogPath, "C:\\LOGS\\ZTK.LOG");
  // 0x99 is the CP437 code for Ö. The escape ends there because R is not a hexadecimal digit; a
  // letter from A to F in its place would be read as part of the number.
  config.Set(ConfigRecord::kSysopName, "J\x99RG SYSOP");
  config.Set(ConfigRecord::kBbsName, std::string(60, 'B'));
  config.Set(ConfigRecord::kCoSysopName, "ANN ABLE");
  config.SetCoSysopEnabled(1);
  // The ends of two number types: -1 must keep its sign, and 65535, the largest 16-bit value, must
  // not come out as -1.
  config.SetNodeNumber(-1);
  config.SetInactivityTimeout(99);
  config.SetNewQuestionSecurity(65535);
  // Bit 0 is the leftmost flag: 5 is bits 0 and 2 and prints as X-X-----, while 128 is bit 7 and
  // prints as -------X. Set 1 is skipped so that one set prints with dashes only.
  config.SetMandatoryFlags(0, 5);
  config.SetMandatoryFlags(2, 255);
  config.SetMandatoryFlags(3, 128);
  config.SetDaysToRun(30);
  config.SetOldQuestionFormat(2);
  config.SetHudsonBoard(7);
  config.Set(ConfigRecord::kJamPath, "C:\\MSG\\VOTES");
  return config;
}

TEST(ConfigPrintTest, EveryFieldWithTheEditorsLabel) {
  // The whole list is compared, so order counts as well as text. An empty value leaves the label
  // and its colon with no space after them, the 60 characters of the BBS name are not cut, and the
  // CP437 name comes out as UTF-8.
  EXPECT_EQ(ConfigurationLines(EveryKindOfField()), (std::vector<std::string>{
                                                        "BBS Software: Remote Access 2.0",
                                                        "BBS Path: C:\\RA\\",
                                                        "Line Path:",
                                                        "User Files Path: /srv/bbs/ra/",
                                                        "Hudson Message Base Path: C:\\RA\\MSG\\",
                                                        "Data File Path: C:\\KVOT\\",
                                                        "Kvot Log Path: C:\\KVOT\\LOGS\\",
                                                        "ZTK Log Path: C:\\LOGS\\ZTK.LOG",
                                                        "Sysop's Name: J\u00d6RG SYSOP",
                                                        "BBS Name: " + std::string(60, 'B'),
                                                        "Co-Sysop Name: ANN ABLE",
                                                        "Co-Sysop Enabled: Yes",
                                                        "Node Number: -1",
                                                        "Inactivity Timeout: 99",
                                                        "New Question Security Level: 65535",
                                                        "A Flags: X-X-----",
                                                        "B Flags: --------",
                                                        "C Flags: XXXXXXXX",
                                                        "D Flags: -------X",
                                                        "Days to Run Questions: 30",
                                                        "Save Message Format: JAM",
                                                        "Hudson Area #: 7",
                                                        "JAM Area Path: C:\\MSG\\VOTES",
                                                        "Fido Message Path:",
                                                    }));
}

TEST(ConfigPrintTest, ValuesShownByName) {
  // Covers known and unknown codes. An unknown software or format code keeps its number in the
  // text, and an enabled byte other than 0 or 1 still counts as Yes but shows its value, as 2
  // gives "Yes (2)".
  const struct {
    std::uint16_t software;
    std::uint8_t format;
    std::uint8_t co_sysop_enabled;
    const char* software_line;
    const char* format_line;
    const char* enabled_line;
  } cases[] = {
      {1, 0, 0, "BBS Software: Remote Access 1.11", "Save Message Format: None",
       "Co-Sysop Enabled: No"},
      {0, 1, 2, "BBS Software: Unknown (0)", "Save Message Format: Hudson Message Base",
       "Co-Sysop Enabled: Yes (2)"},
      {3, 3, 1, "BBS Software: Unknown (3)", "Save Message Format: Fido *.MSG",
       "Co-Sysop Enabled: Yes"},
      {2, 9, 1, "BBS Software: Remote Access 2.0", "Save Message Format: Unknown (9)",
       "Co-Sysop Enabled: Yes"},
  };
  for (const auto& c : cases) {
    ConfigRecord config;
    config.SetBbsSoftware(c.software);
    config.SetOldQuestionFormat(c.format);
    config.SetCoSysopEnabled(c.co_sysop_enabled);
    const std::vector<std::string> lines = ConfigurationLines(config);
    // The indexes are positions in the full list checked by the test above: 0 is the software, 11
    // the co-sysop flag and 20 the message format. A field added before one of them shifts these
    // numbers.
    EXPECT_EQ(lines[0], c.software_line);
    EXPECT_EQ(lines[20], c.format_line);
    EXPECT_EQ(lines[11], c.enabled_line);
  }
}

// Runs PrintConfiguration against one file system and keeps what it wrote to each stream. A test
// puts KVOT.CFG at path_, calls Print, then compares the exit code, out_, err_ and the bytes left
// in the file.
class PrintConfigurationTest : public ::testing::Test {
 protected:
  // KVOT.CFG in memory, or with `on_disk` in a fresh directory on disk, where another process
  // can hold its lock.
  explicit PrintConfigurationTest(bool on_disk = false)
      : files_(on_disk ? Disk() : memory_),
        path_((on_disk ? disk_.emplace().path() : std::string()) + "/KVOT.CFG") {}

  // Uses new streams for each call, so out_ and err_ hold the text of the latest run only.
  int Print(const std::string& path) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = PrintConfiguration(env_, path, out, err);
    out_ = out.str();
    err_ = err.str();
    return code;
  }
  // Ends each line with a newline, the last one too, to match the printed output exactly.
  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  MemoryFileSystem memory_;
  // Members are initialized in the order of declaration. disk_ must stand before path_, whose
  // initializer creates the directory in it, and memory_ before files_, which may refer to it.
  std::optional<TempDir> disk_;
  FileSystem& files_;
  const std::string path_;
  FakeClock clock_{{}};
  RecordingSleeper sleeper_;
  // Built from the three members above it, so it has to stay below them.
  Env env_{files_, clock_, sleeper_};
  std::string out_;
  std::string err_;
};

TEST_F(PrintConfigurationTest, TheFileAsItIs) {
  // A longer file: its first record counts.
  std::vector<std::uint8_t> bytes(900, 0xEE);
  const ConfigRecord record = EveryKindOfField();
  // Only the front of the 900 bytes is a record; the 0xEE bytes after it must neither reach the
  // output nor cause a message.
  std::copy(record.bytes().begin(), record.bytes().end(), bytes.begin());
  WriteBytes(files_, path_, bytes);
  EXPECT_EQ(Print(path_), 0);
  EXPECT_EQ(out_, Text(ConfigurationLines(EveryKindOfField())));
  EXPECT_EQ(err_, "");
  // Printing must leave the file alone, including the bytes behind the record.
  EXPECT_EQ(ReadBytes(files_, path_), bytes);
}

TEST_F(PrintConfigurationTest, AnEmptyFileIsANewConfiguration) {
  WriteBytes(files_, path_, {});
  // A file too short for a record is not an error: the code stays 0, the defaults go to the output
  // stream, and the notice goes to the error stream, where it cannot mix with the list.
  EXPECT_EQ(Print(path_), 0);
  EXPECT_EQ(out_, Text(ConfigurationLines(ConfigRecord::NewConfiguration())));
  EXPECT_EQ(err_, "kvotcfg: " + path_ +
                      " holds 0 bytes, less than a configuration record: these are the values of "
                      "a new configuration.\n");
  // The defaults are only shown, not written back.
  EXPECT_TRUE(ReadBytes(files_, path_).empty());
}

TEST_F(PrintConfigurationTest, AMissingFile) {
  EXPECT_EQ(Print(path_), 2);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "kvotcfg: cannot open " + path_ + ": no such file\n");
  // Opening for printing must not create the file as a side effect.
  EXPECT_FALSE(PathExists(files_, path_));
}

// KVOT.CFG on disk, where another process holds its lock.
class PrintLockedConfigurationTest : public PrintConfigurationTest {
 protected:
  PrintLockedConfigurationTest() : PrintConfigurationTest(true) {}
};

TEST_F(PrintLockedConfigurationTest, ALockedFile) {
  WriteBytes(files_, path_, Bytes(EveryKindOfField()));
  // Computed with the record's size, so that the holder locks the region the printer will ask for.
  const LockRegion region = RecordLockRegion(1, 1, ConfigRecord::kSize);
  LockHolder holder(path_, region.offset, region.length);
  // Without the lock the print would succeed, and the checks below would fail for a misleading
  // reason.
  ASSERT_TRUE(holder.locked());
  EXPECT_EQ(Print(path_), 3);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "kvotcfg: File Lock Timeout. " + path_ + " is locked by another program.\n");
  // Six attempts with three waits each give 18 waits of 500 ms, 9 seconds in all, which the
  // sleeper records.
  EXPECT_EQ(sleeper_.sleeps(), std::vector<unsigned>(18, 500));  // the editor's retries
}

}  // namespace
}  // namespace kvot::testing
