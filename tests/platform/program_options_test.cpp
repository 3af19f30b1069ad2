/*
 * Checks ParseCommandLine with tables of word lists, each row giving the arguments and what the
 * parse must report for them. The first test knows just the built-in help and version options,
 * while the others add a table of ProgramFlag entries whose results are read back by long name
 * through Has and Value. A parse settles on one action, gathers the operands around the options,
 * and puts the reason for a rejected option in refusal. Rows do not depend on each other, and the
 * argument words go into the failure message to tell a failing row from its neighbours.
 */
#include "platform/program_options.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

using Action = CommandLine::Action;

// The first deciding option settles the action: "-h -x" gives kHelp, while "-x -h" gives
// kUnknownOption for "-x". Operands on both sides of it are still gathered in order, so "list -V
// jam" gives kVersion with list and jam.
TEST(CommandLineTest, OptionsAnywhereBeforeTheEndOfOptions) {
  const struct {
    std::vector<std::string> arguments;
    Action action;
    // Filled for kBadOption as well as kUnknownOption, and empty for the other actions.
    // "--help=yes" is reported as "--help", without its value, but "--=x" has no name before the
    // '=' and is reported whole.
    std::string unknown;
    // The first "--" is dropped as the marker and a second one is an operand, so "-- -- -x" leaves
    // "--" and "-x".
    std::vector<std::string> operands;
  } cases[] = {
      {{}, Action::kRun, "", {}},
      {{"KVOT.CFG"}, Action::kRun, "", {"KVOT.CFG"}},
      {{"KVOT.CFG", "ignored"}, Action::kRun, "", {"KVOT.CFG", "ignored"}},
      {{"-h"}, Action::kHelp, "", {}},
      // Before, between and after the operands, as getopt_long permutes them.
      {{"KVOT.CFG", "--help"}, Action::kHelp, "", {"KVOT.CFG"}},
      {{"KVOT.CFG", "-x"}, Action::kUnknownOption, "-x", {"KVOT.CFG"}},
      {{"list", "jam", "--version"}, Action::kVersion, "", {"list", "jam"}},
      {{"list", "-V", "jam"}, Action::kVersion, "", {"list", "jam"}},
      {{"-V", "list"}, Action::kVersion, "", {"list"}},
      {{"--verbose"}, Action::kUnknownOption, "--verbose", {}},
      {{"-x", "-h"}, Action::kUnknownOption, "-x", {}},
      {{"-h", "-x"}, Action::kHelp, "", {}},
      {{"cfg", "-h", "--bogus"}, Action::kHelp, "", {"cfg"}},
      // Bundled short options, each in turn; an unknown one is named by itself.
      {{"-hV"}, Action::kHelp, "", {}},
      {{"-Vh"}, Action::kVersion, "", {}},
      {{"-Vx"}, Action::kVersion, "", {}},
      {{"-xV"}, Action::kUnknownOption, "-x", {}},
      // A long option by a prefix that names it alone.
      {{"--he"}, Action::kHelp, "", {}},
      {{"--vers", "cfg"}, Action::kVersion, "", {"cfg"}},
      {{"--help=yes"}, Action::kBadOption, "--help", {}},
      {{"--=x"}, Action::kUnknownOption, "--=x", {}},
      // The end of options: every word after it is an operand, whatever it looks like.
      {{"KVOT.CFG", "--", "-x"}, Action::kRun, "", {"KVOT.CFG", "-x"}},
      {{"--", "-h"}, Action::kRun, "", {"-h"}},
      {{"--", "--", "-x"}, Action::kRun, "", {"--", "-x"}},
      {{"-"}, Action::kRun, "", {"-"}},
      {{"-", "-h"}, Action::kHelp, "", {"-"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << row;
    EXPECT_EQ(parsed.unknown_option, c.unknown) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
}

TEST(CommandLineTest, AProgramsOwnFlagsAnywhereBeforeTheEndOfOptions) {
  // The second flag has an empty short name, so the rows reach it by its long name or by a prefix
  // such as "--rec".
  static constexpr ProgramFlag kFlags[] = {{.short_name = "-n", .long_name = "--dry-run"},
                                           {.short_name = "", .long_name = "--recover"}};
  const struct {
    std::vector<std::string> arguments;
    bool dry_run;
    bool recover;
    std::vector<std::string> operands;
  } cases[] = {
      {{"-n"}, true, false, {}},
      {{"KVOT.CFG", "--dry-run"}, true, false, {"KVOT.CFG"}},
      {{"KVOT.CFG", "-n", "more"}, true, false, {"KVOT.CFG", "more"}},
      {{"-n", "-n", "KVOT.CFG"}, true, false, {"KVOT.CFG"}},
      {{"--dry", "--rec"}, true, true, {}},
      {{"--", "-n"}, false, false, {"-n"}},
      {{"KVOT.CFG", "--", "--recover"}, false, false, {"KVOT.CFG", "--recover"}},
      {{"KVOT.CFG"}, false, false, {"KVOT.CFG"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, kFlags);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, Action::kRun) << row;
    // The flag is asked for by its long name even where the row wrote "-n" or "--dry". Giving it
    // twice is no error.
    EXPECT_EQ(parsed.Has("--dry-run"), c.dry_run) << row;
    EXPECT_EQ(parsed.Has("--recover"), c.recover) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
  // Bundled with help or version, the program's flag is taken and the answer wins.
  const CommandLine bundled = ParseCommandLine({"-nV"}, kFlags);
  // The letters of "-nV" are taken in turn: n is recorded as a flag, then V decides the action
  // without undoing it.
  EXPECT_EQ(bundled.action, Action::kVersion);
  EXPECT_TRUE(bundled.Has("--dry-run"));
  // Another program's flag stays unknown.
  EXPECT_EQ(ParseCommandLine({"-n"}).action, Action::kUnknownOption);
  // The name is known here, so an unwanted value makes the option bad rather than unknown.
  EXPECT_EQ(ParseCommandLine({"--dry-run=yes"}, kFlags).action, Action::kBadOption);
}

TEST(CommandLineTest, OptionsWithAValue) {
  // Only the first flag takes a value. The second is there to be bundled in front of it, as in
  // "-jo".
  static constexpr ProgramFlag kFlags[] = {
      {.short_name = "-o", .long_name = "--html", .takes_value = true},
      {.short_name = "-j", .long_name = "--json"}};
  const struct {
    std::vector<std::string> arguments;
    Action action;
    // An empty string and no value are different results: "--html=" gives "", while a missing
    // value, or the option standing after "--", gives nullopt.
    std::optional<std::string> value;
    std::vector<std::string> operands;
  } cases[] = {
      {{"--html", "p.html", "cfg"}, Action::kRun, "p.html", {"cfg"}},
      {{"cfg", "--html=p.html"}, Action::kRun, "p.html", {"cfg"}},
      {{"--html="}, Action::kRun, "", {}},
      // The word after the option is its value, whatever it looks like.
      {{"--html", "-x"}, Action::kRun, "-x", {}},
      {{"--html", "--"}, Action::kRun, "--", {}},
      {{"-o", "p.html"}, Action::kRun, "p.html", {}},
      {{"-op.html", "cfg"}, Action::kRun, "p.html", {"cfg"}},
      {{"-jo", "p.html"}, Action::kRun, "p.html", {}},
      {{"--ht", "a", "--html", "b"}, Action::kRun, "b", {}},  // the last one counts
      {{"--html"}, Action::kBadOption, std::nullopt, {}},
      {{"cfg", "-o"}, Action::kBadOption, std::nullopt, {"cfg"}},
      {{"--", "--html", "p.html"}, Action::kRun, std::nullopt, {"--html", "p.html"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, kFlags);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << row;
    // The value is found under the long name for "-o" too. In "-op.html" it is the rest of the
    // word; in "-jo p.html" the o ends its word, so the next word is taken.
    EXPECT_EQ(parsed.Value("--html"), c.value) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
  // "--h" could be --help or --html.
  const CommandLine ambiguous = ParseCommandLine({"--h", "x"}, kFlags);
  // The prefix "--h" fits two names and is rejected, whereas "--ht" in the table above fits
  // "--html" alone and is accepted.
  EXPECT_EQ(ambiguous.action, Action::kBadOption);
  // The program's own flag is listed before the built-in one.
  EXPECT_EQ(ambiguous.refusal, "option \"--h\" is ambiguous (--html, --help)");
}

// In "-nonsense" the n is a flag of this program and o is the first letter that is not, so the
// refusal names the letter and the word it stood in. A lone "-x" needs no such addition.
TEST(CommandLineTest, EachRefusalIsOneLineNamingTheOption) {
  static constexpr ProgramFlag kFlags[] = {
      {.short_name = "", .long_name = "--html", .takes_value = true},
      {.short_name = "-n", .long_name = "--dry-run"}};
  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {{"--verbose"}, "unknown option \"--verbose\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"-nonsense"}, "unknown option \"-o\" in \"-nonsense\""},
      {{"--html"}, "option \"--html\" needs a value"},
      {{"--dry-run=no"}, "option \"--dry-run\" takes no value"},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, kFlags);
    // front() needs a row with at least one argument; on an empty vector it is undefined.
    EXPECT_EQ(parsed.refusal, c.refusal) << c.arguments.front();
  }
}

}  // namespace
}  // namespace kvot
