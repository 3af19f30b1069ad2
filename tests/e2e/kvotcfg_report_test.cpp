// kvotcfg --print and --check run from a script: no terminal, nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e_support.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::ProcessResult;

class KvotcfgReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"ra", "kvot", "msg", "logs"}) {
      std::filesystem::create_directory(dir_.File(directory));
    }
    // What the night needs: Remote Access 2.0's user files with one user, the door's data files
    // with one user, a directory for the log; each for the user the check runs as.
    for (const auto& [name, size] :
         {std::pair{"ra/USERS.BBS", 1014}, std::pair{"ra/USERSIDX.BBS", 8},
          std::pair{"kvot/KVOT1.DAT", 67}, std::pair{"kvot/KVOT2.DAT", 0}}) {
      testing::WriteBytes(dir_.File(name),
                          std::vector<std::uint8_t>(static_cast<std::size_t>(size)));
      ::chmod(dir_.File(name).c_str(), 0666);
    }
    ::chmod(dir_.File("logs").c_str(), 0777);
    config_ = ConfigRecord::NewConfiguration();
    config_.SetBbsSoftware(2);
    config_.Set(ConfigRecord::kUserFilesPath, dir_.File("ra/"));
    config_.Set(ConfigRecord::kDataPath, dir_.File("kvot/"));
    config_.Set(ConfigRecord::kMaintLogPath, dir_.File("logs/ZTK.LOG"));
    config_.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
    config_.SetOldQuestionFormat(2);
    config_.Set(ConfigRecord::kJamPath, dir_.File("msg/votes"));
    Write();
  }
  void Write() {
    testing::WriteBytes(path_,
                        std::vector<std::uint8_t>(config_.bytes().begin(), config_.bytes().end()));
  }
  // kvotcfg with standard input from /dev/null and output to pipes: no terminal anywhere.
  ProcessResult Run(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {KVOT_KVOTCFG_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path_);
    return testing::RunProcess(argv, {"TERM=dumb"});
  }

  testing::TempDir dir_;
  // Built from dir_, so it has to be declared after it.
  const std::string path_ = dir_.File("KVOT.CFG");
  ConfigRecord config_;
};

TEST_F(KvotcfgReportTest, PrintAndCheckWithoutATerminal) {
  const testing::FileSnapshot before = testing::SnapshotFiles(dir_.path());
  const ProcessResult print = Run({"--print"});
  EXPECT_EQ(print.exit_code, 0) << print.standard_error;
  const std::vector<std::string> lines = testing::SplitLines(print.standard_output);
  ASSERT_EQ(lines.size(), 24u) << print.standard_output;
  EXPECT_EQ(lines[0], "BBS Software: Remote Access 2.0");
  EXPECT_EQ(lines[3], "User Files Path: " + dir_.File("ra/"));
  EXPECT_EQ(lines[20], "Save Message Format: JAM");

  const ProcessResult sound = Run({"--check"});
  EXPECT_EQ(sound.exit_code, 0) << sound.standard_output;
  EXPECT_EQ(sound.standard_output, "");

  // A KVOT2.DAT that the door has not made yet is a warning, with an exit code of its own.
  std::filesystem::remove(dir_.File("kvot/KVOT2.DAT"));
  const ProcessResult warning = Run({"--check"});
  EXPECT_EQ(warning.exit_code, 2) << warning.standard_output;
  EXPECT_EQ(warning.standard_output,
            "warning: Data File Path: " + dir_.File("kvot/KVOT2.DAT") +
                ": not found; the door makes it on its first call; until then ztk ends with 2\n");
  testing::WriteBytes(dir_.File("kvot/KVOT2.DAT"), {});
  ::chmod(dir_.File("kvot/KVOT2.DAT").c_str(), 0666);

  config_.SetInactivityTimeout(100);
  config_.Set(ConfigRecord::kDataPath, dir_.File("nodata/"));
  Write();
  const testing::FileSnapshot changed = testing::SnapshotFiles(dir_.path());
  const ProcessResult problems = Run({"--check"});
  EXPECT_EQ(problems.exit_code, 1);
  EXPECT_EQ(problems.standard_output, "Data File Path: " + dir_.File("nodata") +
                                          ": Directory Does Not Exist\n"
                                          "Inactivity Timeout: 100 is not between 2 and 99\n");
  EXPECT_EQ(testing::SnapshotFiles(dir_.path()), changed);
  EXPECT_NE(before, changed);

  const ProcessResult both = Run({"--print", "--check"});
  EXPECT_EQ(both.exit_code, 64);
  EXPECT_EQ(both.standard_output, "");
}

TEST_F(KvotcfgReportTest, APlaceTheReportsCannotBeWrittenTo) {
  // Root may write anywhere: the check then runs as nobody, from a copy of kvotcfg that nobody
  // may run.
  std::vector<std::string> argv = {KVOT_KVOTCFG_PATH, "--check", path_};
  if (::geteuid() == 0) {
    const std::string setpriv = testing::FindProgram("setpriv");
    if (setpriv.empty()) {
      GTEST_SKIP() << "running as root without setpriv (util-linux): a directory is writable";
    }
    const std::string copy = dir_.File("kvotcfg");
    std::filesystem::copy_file(KVOT_KVOTCFG_PATH, copy);
    ::chmod(dir_.path().c_str(), 0755);
    // Root's groups are dropped along with its ids, since a group left over could still grant
    // access. The directory was opened to others above so that the new user can reach the copy and
    // the configuration.
    argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", copy, "--check",
            path_};
  }
  ::chmod(dir_.File("msg").c_str(), 0555);
  const ProcessResult result = testing::RunProcess(argv);
  EXPECT_EQ(result.exit_code, 1) << result.standard_error;
  // The stored value is msg/votes, but the complaint names the directory part, msg/. It is the
  // only line because the rest of the fixture's configuration is sound.
  EXPECT_EQ(result.standard_output, "JAM Area Path: " + dir_.File("msg/") + ": not writable\n");
}

}  // namespace
}  // namespace kvot
