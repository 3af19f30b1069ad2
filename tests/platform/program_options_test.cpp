#include "platform/program_options.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, OptionsAnywhereUntilTheEndOfOptions) {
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
      {{"KVOT.CFG", "--help"}, Action::kHelp, "", {"KVOT.CFG"}},
      {{"-V"}, Action::kVersion, "", {}},
      {{"list", "jam", "--version"}, Action::kVersion, "", {"list", "jam"}},
      {{"--verbose"}, Action::kUnknownOption, "--verbose", {}},
      {{"-x", "-h"}, Action::kUnknownOption, "-x", {}},
      {{"-h", "-x"}, Action::kHelp, "", {}},
      {{"-hV"}, Action::kUnknownOption, "-hV", {}},
      {{"--", "-h"}, Action::kRun, "", {"-h"}},
      {{"--", "--", "-x"}, Action::kRun, "", {"--", "-x"}},
      {{"-"}, Action::kRun, "", {"-"}},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string row = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << row;
    EXPECT_EQ(parsed.unknown_option, c.unknown) << row;
    EXPECT_EQ(parsed.operands, c.operands) << row;
  }
}

}  // namespace
}  // namespace kvot
