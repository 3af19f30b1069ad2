// kvotcfg's command line and the terminals it refuses.
#include <gtest/gtest.h>

#include "kvotcfg_session.h"

namespace kvot {
namespace {

using testing::WaitForText;

// Runs the real kvotcfg where it must refuse to work: in a tmux terminal of 80x24, one row short
// of the 25 it needs, and without a terminal. Both tests expect exit code 1, a message that gives
// the reason and no KVOT.CFG in the directory.
TEST(KvotcfgTerminalTest, A80x24TerminalIsRefusedBeforeAnythingIsDrawn) {
  testing::TempDir dir;
  testing::TmuxSession tmux(80, 24);
  ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(dir.path(), "TERM=screen", "KVOT.CFG")));
  // The exit code is waited for as text on the screen, so the capture below holds the finished
  // output.
  ASSERT_TRUE(WaitForText(tmux, "exit=1")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("kvotcfg: the terminal is 80x24; at least 80x25 is needed."),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("before-kvotcfg"), std::string::npos) << "the screen was not cleared";
  EXPECT_EQ(screen.find("create it"), std::string::npos);
  EXPECT_FALSE(testing::PathExists(dir.File("KVOT.CFG")));
}

TEST(KvotcfgTerminalTest, WithoutATerminalItSaysSoAndEndsWithOne) {
  testing::TempDir dir;
  const testing::ProcessResult result =
      testing::RunProcess({testing::KvotcfgPath(), dir.File("KVOT.CFG")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.standard_error, "kvotcfg: standard input and output must be a terminal.\n");
  EXPECT_TRUE(result.standard_output.empty());
  EXPECT_FALSE(testing::PathExists(dir.File("KVOT.CFG")));
}

}  // namespace
}  // namespace kvot
