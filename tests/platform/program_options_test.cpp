/*
 * Checks how the words of a command line are split into an action, an unknown option, flags and
 * operands. ParseCommandLine reads options only up to the first operand or "--"; what follows is
 * passed on untouched. A program can hand in flags of its own, which are then asked for with
 * Has().
 */
#include "platform/program_options.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, OptionsComeBeforeTheOperands) {
  // The first deciding option wins: "-h" before "-x" is a call for help, the other way round an
  // unknown option. Short options cannot be joined, so "-hV" is unknown as a whole. Only the first
  // "--" is taken away, and a lone "-" is an operand.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::string unknown;
    std::vector<std::string> operands;
  } cases[] = {
      {{}, Action::kRun, "", {}},
      {{"KVOT.CFG"}, Action::kRun, "", {"KVOT.CFG"}},
      {{"KVOT.CFG", "ignored"}, Action::kRun, "", {"KVOT.CFG", "ignored"}},
      {{"-h"}, Action::kHelp, "", {}},
      // After the first operand every word is an operand, whatever it looks like.
      {{"KVOT.CFG", "--help"}, Action::kRun, "", {"KVOT.CFG", "--help"}},
      {{"KVOT.CFG", "-x"}, Action::kRun, "", {"KVOT.CFG", "-x"}},
      {{"KVOT.CFG", "--", "-x"}, Action::kRun, "", {"KVOT.CFG", "--", "-x"}},
      {{"-V"}, Action::kVersion, "", {}},
      {{"list", "jam", "--version"}, Action::kRun, "", {"list", "jam", "--version"}},
      {{"-V", "list"}, Action::kVersion, "", {"list"}},
      {{"--verbose"}, Action::kUnknownOption, "--verbose", {}},
      {{"-x", "-h"}, Action::kUnknownOption, "-x", {}},
      {{"-h", "-x"}, Action::kHelp, "", {}},
      {{"-hV"}, Action::kUnknownOption, "-hV", {}},
      {{"--", "-h"}, Action::kRun, "", {"-h"}},
      {{"--", "--", "-x"}, Action::kRun, "", {"--", "-x"}},
      {{"-"}, Action::kRun, "", {"-"}},
      {{"-", "-h"}, Action::kRun, "", {"-", "-h"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << row;
    EXPECT_EQ(parsed.unknown_option, c.unknown) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
}

TEST(CommandLineTest, AProgramsOwnFlagsBeforeTheOperands) {
  static constexpr ProgramFlag kFlags[] = {{.short_name = "-n", .long_name = "--dry-run"}};
  // A flag may be repeated, and it counts only before the operands: after "KVOT.CFG" or "--" the
  // same word is an operand.
  const struct {
    std::vector<std::string> arguments;
    bool dry_run;
    std::vector<std::string> operands;
  } cases[] = {
      {{"-n"}, true, {}},
      {{"KVOT.CFG", "--dry-run"}, false, {"KVOT.CFG", "--dry-run"}},
      {{"-n", "-n", "KVOT.CFG"}, true, {"KVOT.CFG"}},
      {{"--", "-n"}, false, {"-n"}},
      {{"KVOT.CFG"}, false, {"KVOT.CFG"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, kFlags);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, Action::kRun) << row;
    // Has() is asked by the long name, also when the short one was typed.
    EXPECT_EQ(parsed.Has("--dry-run"), c.dry_run) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
  // Another program's flag stays unknown.
  EXPECT_EQ(ParseCommandLine({"-n"}).action, Action::kUnknownOption);
}

}  // namespace
}  // namespace kvot
