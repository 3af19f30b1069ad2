// The options of the four programs: help and version before the operands and without a
// terminal, help that fits 80 columns, the words after the first operand taken as they stand,
// and an unknown option refused with one line and a pointer to --help.
#include <gtest/gtest.h>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "run_log.h"

namespace kvot {
namespace {

struct Program {
  const char* path;
  const char* usage_start;  // the first line of the usage
  const char* version;
  int usage_exit_code;
};

const Program kPrograms[] = {
    {KVOT_ZTK_PATH, "Usage: ztk ", "ztk (The Votaris Maintenance Utility) 1.10\n", 64},
    {KVOT_KVOTCFG_PATH, "Usage: kvotcfg ", "kvotcfg (The Votaris Configuration) 1.10\n", 64},
    {KVOT_KVOTMSG_PATH, "usage: kvotmsg ", "kvotmsg (The Votaris message reader) 1.10\n", 2},
    {KVOT_KVOTPOLL_PATH, "Usage: kvotpoll ", "kvotpoll (The Votaris polls) 1.10\n", 64},
};

std::string Name(const Program& program) {
  const std::string path = program.path;
  return path.substr(path.rfind('/') + 1);
}

TEST(CommandLineTest, HelpAndVersionWithoutATerminalAndHelpFitsEightyColumns) {
  for (const Program& program : kPrograms) {
    for (const char* option : {"-h", "--help"}) {
      const testing::ProcessResult help = testing::RunProcess({program.path, option, "KVOT.CFG"});
      EXPECT_EQ(help.exit_code, 0) << Name(program) << " " << option;
      EXPECT_EQ(help.standard_output.rfind(program.usage_start, 0), 0u) << help.standard_output;
      EXPECT_NE(help.standard_output.find("KVOT_DRIVES"), std::string::npos);
      EXPECT_EQ(help.standard_error, "");
      for (const std::string& line : testing::SplitLines(help.standard_output)) {
        EXPECT_LE(line.size(), 80u) << Name(program) << ": " << line;
      }
    }
    for (const char* option : {"-V", "--version"}) {
      const testing::ProcessResult version = testing::RunProcess({program.path, option, "x"});
      EXPECT_EQ(version.exit_code, 0) << Name(program) << " " << option;
      EXPECT_EQ(version.standard_output, program.version);
    }
  }
}

TEST(CommandLineTest, AnUnknownOptionGetsOneLineAndThePointerToHelp) {
  for (const Program& program : kPrograms) {
    for (const char* option : {"--verbose", "-v", "-hV"}) {
      const testing::ProcessResult result = testing::RunProcess({program.path, option, "-h"});
      EXPECT_EQ(result.exit_code, program.usage_exit_code) << Name(program) << " " << option;
      EXPECT_EQ(result.standard_output, "");
      EXPECT_EQ(result.standard_error, Name(program) + ": unknown option \"" + option +
                                           "\"\nTry '" + Name(program) + " --help'.\n");
    }
  }
}

TEST(CommandLineTest, WordsAfterTheConfigurationFileAreIgnored) {
  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Alice Walker")};
  tree.AddBbsUser("Alice Walker");
  tree.Write();
  for (const std::vector<std::string>& after :
       {std::vector<std::string>{"-x"}, {"--help"}, {"more", "--dry-run"}, {"--", "-n"}}) {
    std::vector<std::string> argv = {testing::ZtkPath(), tree.ConfigPath()};
    argv.insert(argv.end(), after.begin(), after.end());
    const testing::ProcessResult result = testing::RunProcess(argv);
    EXPECT_EQ(result.exit_code, 0) << after.front();
    EXPECT_EQ(result.standard_output, "") << after.front();  // no help, no dry run
    EXPECT_EQ(result.standard_error, "") << after.front();
  }
  EXPECT_EQ(
      testing::CountLines(tree.LogPath(), "        Maintenance Task 4.     Packing Data Files."),
      4u);
  // kvotcfg takes the word after its file as it stands too: it is refused for want of a
  // terminal, not as an option.
  const testing::ProcessResult kvotcfg =
      testing::RunProcess({KVOT_KVOTCFG_PATH, tree.ConfigPath(), "-x"});
  EXPECT_EQ(kvotcfg.exit_code, 1);
  EXPECT_EQ(kvotcfg.standard_error, "kvotcfg: standard input and output must be a terminal.\n");
}

TEST(CommandLineTest, AWordThatStartsWithADashIsAnOperandAfterTheEndOfOptionsOrAnOperand) {
  testing::TempDir dir;
  // ztk's one argument keeps its meaning: a configuration file, here one named "-h".
  const testing::ProcessResult ztk =
      testing::RunProcess({KVOT_ZTK_PATH, "--", "-h"}, {}, dir.path());
  EXPECT_EQ(ztk.exit_code, 1);
  EXPECT_NE(ztk.standard_output.find("No Configuration File Found."), std::string::npos)
      << ztk.standard_output;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{KVOT_KVOTMSG_PATH, "list", "jam", "-area"},
        {KVOT_KVOTMSG_PATH, "--", "list", "jam", "-area"}}) {
    const testing::ProcessResult kvotmsg = testing::RunProcess(argv, {}, dir.path());
    EXPECT_EQ(kvotmsg.exit_code, 3);
    EXPECT_NE(kvotmsg.standard_error.find("no JAM area -area"), std::string::npos)
        << kvotmsg.standard_error;
  }
}

}  // namespace
}  // namespace kvot
