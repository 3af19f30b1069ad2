// The options of the four programs, the real binaries: options anywhere before "--", bundled
// short options, help and version without a terminal, help that fits 80 columns with one
// option column, further words ignored, and every refusal one line with exit code 64 and
// nothing run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "run_log.h"

namespace kvot {
namespace {

struct Program {
  const char* path;
  const char* usage_start;  // the first line of the usage
  const char* version;
};

const Program kPrograms[] = {
    {KVOT_ZTK_PATH, "Usage: ztk ", "ztk (The Votaris Maintenance Utility) 1.10\n"},
    {KVOT_KVOTCFG_PATH, "Usage: kvotcfg ", "kvotcfg (The Votaris Configuration) 1.10\n"},
    {KVOT_KVOTMSG_PATH, "Usage: kvotmsg ", "kvotmsg (The Votaris message reader) 1.10\n"},
    {KVOT_KVOTPOLL_PATH, "Usage: kvotpoll ", "kvotpoll (The Votaris polls) 1.10\n"},
};

// The column at which the help's descriptions of options start, in all four programs.
constexpr std::size_t kDescriptionColumn = 21;

std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Refusal(const std::string& program, const std::string& line) {
  return program + ": " + line + "; try '" + program + " --help'.\n";
}

// A tree with work for the night: a door user gone from the BBS and an expired question.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.door_users = {testing::DoorUser("Alice Walker"), testing::DoorUser("Eve Departed")};
    tree_.AddBbsUser("Alice Walker");
    tree_.questions = {testing::Question("Modems")};
    tree_.Write();
  }

  // `argv` started in the tree's root, where KVOT.CFG is.
  testing::ProcessResult Run(const std::vector<std::string>& argv) {
    return testing::RunProcess(argv, {"TERM=dumb"}, tree_.root());
  }

  testing::BbsTree tree_;
};

TEST_F(CommandLineTest, OptionsAfterTheConfigurationFile) {
  const struct {
    std::vector<std::string> argv;
    int exit_code;
    std::string output_start;  // what standard output starts with
    std::string error;         // all of standard error
  } cases[] = {
      {{KVOT_ZTK_PATH, "KVOT.CFG", "-n"}, 0, "Dry run", ""},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "more", "--dry-run"}, 0, "Dry run", ""},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "--dry"}, 0, "Dry run", ""},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "--help"}, 0, "Usage: ztk ", ""},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "--bogus"},
       64,
       "",
       Refusal("ztk", "unknown option \"--bogus\"")},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "-n", "-x"}, 64, "", Refusal("ztk", "unknown option \"-x\"")},
      {{KVOT_ZTK_PATH, "KVOT.CFG", "--dry-run=yes"},
       64,
       "",
       Refusal("ztk", "option \"--dry-run\" takes no value")},
      {{KVOT_KVOTPOLL_PATH, "KVOT.CFG", "--json"}, 0, "{", ""},
      {{KVOT_KVOTPOLL_PATH, "show", "1", "KVOT.CFG", "--json"}, 0, "{", ""},
      {{KVOT_KVOTPOLL_PATH, "KVOT.CFG", "-V"}, 0, "kvotpoll (The Votaris polls) 1.10\n", ""},
      {{KVOT_KVOTPOLL_PATH, "KVOT.CFG", "--html"},
       64,
       "",
       Refusal("kvotpoll", "option \"--html\" needs a value")},
      {{KVOT_KVOTPOLL_PATH, "KVOT.CFG", "--h"},
       64,
       "",
       Refusal("kvotpoll", "option \"--h\" is ambiguous (--html, --help)")},
      {{KVOT_KVOTCFG_PATH, "KVOT.CFG", "--print"}, 0, "BBS Software: Remote Access 2.0\n", ""},
      {{KVOT_KVOTCFG_PATH, "KVOT.CFG", "--pr", "more"}, 0, "BBS Software: ", ""},
      {{KVOT_KVOTCFG_PATH, "KVOT.CFG", "-x"}, 64, "", Refusal("kvotcfg", "unknown option \"-x\"")},
      {{KVOT_KVOTMSG_PATH, "list", "jam", "area", "--version"},
       0,
       "kvotmsg (The Votaris message reader) 1.10\n",
       ""},
      {{KVOT_KVOTMSG_PATH, "list", "jam", "area", "-h"}, 0, "Usage: kvotmsg ", ""},
      {{KVOT_KVOTMSG_PATH, "list", "jam", "-area"},
       64,
       "",
       Refusal("kvotmsg", "unknown option \"-a\" in \"-area\"")},
  };
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root());
  for (const auto& c : cases) {
    std::string row;
    for (const std::string& word : c.argv) row += Name(word) + " ";
    const testing::ProcessResult result = Run(c.argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << row << "\n" << result.standard_error;
    EXPECT_EQ(result.standard_output.substr(0, c.output_start.size()), c.output_start)
        << row << "\n"
        << result.standard_output;
    if (c.output_start.empty()) {
      EXPECT_EQ(result.standard_output, "") << row;
    }
    EXPECT_EQ(result.standard_error, c.error) << row;
    if (c.output_start == "{") {
      EXPECT_TRUE(nlohmann::json::accept(result.standard_output)) << row;
    }
    // A dry run, a view or a refusal: nothing written, no log.
    EXPECT_EQ(testing::SnapshotFiles(tree_.root()), before) << row;
  }
  EXPECT_FALSE(testing::PathExists(tree_.LogPath()));

  // A page asked for after the file is written.
  const testing::ProcessResult page = Run({KVOT_KVOTPOLL_PATH, "KVOT.CFG", "--html", "polls.html"});
  EXPECT_EQ(page.exit_code, 0) << page.standard_error;
  EXPECT_NE(testing::ReadText(tree_.root() + "/polls.html").find("<html"), std::string::npos);
}

TEST_F(CommandLineTest, WordsThatAreNotOptionsAreIgnored) {
  for (const std::vector<std::string>& after :
       {std::vector<std::string>{"more"}, {"--", "-n"}, {"more", "--", "--dry-run", "-x"}}) {
    std::vector<std::string> argv = {testing::ZtkPath(), tree_.ConfigPath()};
    argv.insert(argv.end(), after.begin(), after.end());
    const testing::ProcessResult result = Run(argv);
    EXPECT_EQ(result.exit_code, 0) << after.back() << "\n" << result.standard_error;
    EXPECT_EQ(result.standard_output, "") << after.back();  // no help, no dry run
    EXPECT_EQ(result.standard_error, "") << after.back();
  }
  // Each was a run: Eve Departed was purged by the first.
  EXPECT_EQ(
      testing::CountLines(tree_.LogPath(), "        Maintenance Task 4.     Packing Data Files."),
      3u);
  EXPECT_EQ(tree_.ReadDoorUsers().size(), 1u);
  // kvotcfg takes a further word as nothing: it is refused for want of a terminal, not as an
  // option.
  const testing::ProcessResult kvotcfg = Run({KVOT_KVOTCFG_PATH, tree_.ConfigPath(), "more"});
  EXPECT_EQ(kvotcfg.exit_code, 1);
  EXPECT_EQ(kvotcfg.standard_error, "kvotcfg: standard input and output must be a terminal.\n");
}

TEST(CommandLineHelpTest, HelpAndVersionWithoutATerminalInEightyColumnsAndOneOptionColumn) {
  for (const Program& program : kPrograms) {
    const std::string name = Name(program.path);
    for (const char* option : {"-h", "--help"}) {
      const testing::ProcessResult help = testing::RunProcess({program.path, option, "KVOT.CFG"});
      EXPECT_EQ(help.exit_code, 0) << name << " " << option;
      EXPECT_EQ(help.standard_output.rfind(program.usage_start, 0), 0u) << help.standard_output;
      EXPECT_NE(help.standard_output.find("KVOT_DRIVES"), std::string::npos);
      EXPECT_NE(help.standard_output.find("\"--\""), std::string::npos) << name;
      EXPECT_EQ(help.standard_error, "");
      std::size_t option_lines = 0;
      for (const std::string& line : testing::SplitLines(help.standard_output)) {
        EXPECT_LE(line.size(), 80u) << name << ": " << line;
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        // An option's line ("  -n, --dry-run", "      --recover", "  show N") names it from
        // column 2 or 6 and starts its description at the column; a continuation starts there.
        const bool option_line = line.compare(0, 3, "  -") == 0 ||
                                 line.compare(0, 8, "      --") == 0 ||
                                 line.compare(0, 7, "  show ") == 0;
        if (option_line) {
          ++option_lines;
          const std::size_t gap = line.find("  ", indent);
          ASSERT_NE(gap, std::string::npos) << name << ": " << line;
          EXPECT_EQ(line.find_first_not_of(' ', gap), kDescriptionColumn) << name << ": " << line;
        } else if (indent > 8) {  // not the synopsis's "       kvotmsg read"
          EXPECT_EQ(indent, kDescriptionColumn) << name << ": " << line;
        }
      }
      EXPECT_GE(option_lines, 2u) << name;
    }
    for (const char* option : {"-V", "--version"}) {
      const testing::ProcessResult version = testing::RunProcess({program.path, option, "x"});
      EXPECT_EQ(version.exit_code, 0) << name << " " << option;
      EXPECT_EQ(version.standard_output, program.version);
    }
  }
}

TEST(CommandLineHelpTest, BundledShortOptions) {
  for (const Program& program : kPrograms) {
    const std::string name = Name(program.path);
    const testing::ProcessResult help_first = testing::RunProcess({program.path, "-hV"});
    EXPECT_EQ(help_first.exit_code, 0) << name;
    EXPECT_EQ(help_first.standard_output.rfind(program.usage_start, 0), 0u) << name;
    const testing::ProcessResult version_first = testing::RunProcess({program.path, "x", "-Vh"});
    EXPECT_EQ(version_first.exit_code, 0) << name;
    EXPECT_EQ(version_first.standard_output, program.version) << name;
    const testing::ProcessResult unknown = testing::RunProcess({program.path, "-xV"});
    EXPECT_EQ(unknown.exit_code, 64) << name;
    EXPECT_EQ(unknown.standard_output, "") << name;
    EXPECT_EQ(unknown.standard_error, Refusal(name, "unknown option \"-x\" in \"-xV\"")) << name;
  }
  // ztk's own -n bundled with -V: the version is shown and nothing runs.
  testing::TempDir dir;
  const testing::ProcessResult ztk = testing::RunProcess({KVOT_ZTK_PATH, "-nV"}, {}, dir.path());
  EXPECT_EQ(ztk.exit_code, 0);
  EXPECT_EQ(ztk.standard_output, kPrograms[0].version);
}

TEST(CommandLineHelpTest, AnUnknownOptionAnywhereGetsOneLineAndExit64) {
  for (const Program& program : kPrograms) {
    const std::string name = Name(program.path);
    const struct {
      std::vector<std::string> argv;
      std::string refusal;
    } cases[] = {
        {{program.path, "--verbose", "-h"}, "unknown option \"--verbose\""},
        {{program.path, "KVOT.CFG", "-v", "-h"}, "unknown option \"-v\""},
        {{program.path, "KVOT.CFG", "more", "-xh"}, "unknown option \"-x\" in \"-xh\""},
    };
    for (const auto& c : cases) {
      const testing::ProcessResult result = testing::RunProcess(c.argv);
      EXPECT_EQ(result.exit_code, 64) << name << " " << c.refusal;
      EXPECT_EQ(result.standard_output, "");
      EXPECT_EQ(result.standard_error, Refusal(name, c.refusal));
    }
  }
}

TEST(CommandLineHelpTest, KvotmsgEndsWrongArgumentsWithTheUsageExitCode) {
  testing::TempDir dir;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{KVOT_KVOTMSG_PATH},
        {KVOT_KVOTMSG_PATH, "list"},
        {KVOT_KVOTMSG_PATH, "show", "jam", "area"},
        {KVOT_KVOTMSG_PATH, "read", "jam", "area", "first"}}) {
    const testing::ProcessResult result = testing::RunProcess(argv, {}, dir.path());
    EXPECT_EQ(result.exit_code, 64) << argv.size() << "\n" << result.standard_error;
    EXPECT_EQ(result.standard_error.rfind("kvotmsg: ", 0), 0u) << result.standard_error;
  }
}

TEST(CommandLineHelpTest, AWordThatStartsWithADashIsAnOperandAfterTheEndOfOptions) {
  testing::TempDir dir;
  // ztk's one argument keeps its meaning: a configuration file, here one named "-h".
  const testing::ProcessResult ztk =
      testing::RunProcess({KVOT_ZTK_PATH, "--", "-h"}, {}, dir.path());
  EXPECT_EQ(ztk.exit_code, 1);
  EXPECT_NE(ztk.standard_output.find("No Configuration File Found."), std::string::npos)
      << ztk.standard_output;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{KVOT_KVOTMSG_PATH, "list", "jam", "--", "-area"},
        {KVOT_KVOTMSG_PATH, "--", "list", "jam", "-area"}}) {
    const testing::ProcessResult kvotmsg = testing::RunProcess(argv, {}, dir.path());
    EXPECT_EQ(kvotmsg.exit_code, 3);
    EXPECT_NE(kvotmsg.standard_error.find("no JAM area -area"), std::string::npos)
        << kvotmsg.standard_error;
  }
}

}  // namespace
}  // namespace kvot
