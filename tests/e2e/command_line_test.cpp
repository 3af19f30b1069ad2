// The options of the four programs: help and version anywhere on the command line and without
// a terminal, "--" before an operand that starts with "-", and unknown options refused.
#include <gtest/gtest.h>

#include "e2e_support.h"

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

TEST(CommandLineTest, HelpAndVersionAnywhereWithoutATerminal) {
  for (const Program& program : kPrograms) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-h"}, {"--help"}, {"KVOT.CFG", "-h"}, {"list", "--help"}}) {
      std::vector<std::string> argv = {program.path};
      argv.insert(argv.end(), options.begin(), options.end());
      const testing::ProcessResult help = testing::RunProcess(argv);
      EXPECT_EQ(help.exit_code, 0) << Name(program) << " " << options.back();
      EXPECT_EQ(help.standard_output.rfind(program.usage_start, 0), 0u) << help.standard_output;
      EXPECT_NE(help.standard_output.find("KVOT_DRIVES"), std::string::npos);
      EXPECT_EQ(help.standard_error, "");
    }
    for (const char* option : {"-V", "--version"}) {
      const testing::ProcessResult version = testing::RunProcess({program.path, "x", option});
      EXPECT_EQ(version.exit_code, 0) << Name(program) << " " << option;
      EXPECT_EQ(version.standard_output, program.version);
    }
  }
}

TEST(CommandLineTest, AnUnknownOptionIsNamedWithTheUsage) {
  for (const Program& program : kPrograms) {
    for (const char* option : {"--verbose", "-v", "-hV"}) {
      const testing::ProcessResult result = testing::RunProcess({program.path, option, "-h"});
      EXPECT_EQ(result.exit_code, program.usage_exit_code) << Name(program) << " " << option;
      EXPECT_EQ(result.standard_output, "");
      const std::string refusal = Name(program) + ": unknown option \"" + option + "\"\n";
      EXPECT_EQ(result.standard_error.rfind(refusal + program.usage_start, 0), 0u)
          << result.standard_error;
    }
  }
}

TEST(CommandLineTest, AfterTheEndOfOptionsADashIsAnOperand) {
  testing::TempDir dir;
  // ztk's one argument keeps its meaning: a configuration file, here one named "-h".
  const testing::ProcessResult ztk =
      testing::RunProcess({KVOT_ZTK_PATH, "--", "-h"}, {}, dir.path());
  EXPECT_EQ(ztk.exit_code, 1);
  EXPECT_NE(ztk.standard_output.find("No Configuration File Found."), std::string::npos)
      << ztk.standard_output;
  const testing::ProcessResult kvotmsg =
      testing::RunProcess({KVOT_KVOTMSG_PATH, "list", "jam", "--", "-area"}, {}, dir.path());
  EXPECT_EQ(kvotmsg.exit_code, 3);
  EXPECT_NE(kvotmsg.standard_error.find("no JAM area -area"), std::string::npos)
      << kvotmsg.standard_error;
}

}  // namespace
}  // namespace kvot
