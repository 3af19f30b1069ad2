// kvotcfg's command line and the terminals it refuses.
#include <gtest/gtest.h>

#include "kvotcfg_session.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::WaitForText;

// Checks what kvotcfg does without a usable terminal: a pane one row too low and a run with no
// terminal must both end with exit code 1, give the reason and create no file. The last test
// shrinks the pane while the editor is open, reads the message that replaces the screen, then
// enlarges the pane and leaves without saving, with the file's bytes unchanged.
TEST(KvotcfgTerminalTest, A80x24TerminalIsRefusedBeforeAnythingIsDrawn) {
  testing::TempDir dir;
  testing::TmuxSession tmux(80, 24);
  ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(dir.path(), "TERM=screen", "KVOT.CFG")));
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
  // There is no tmux session here: RunProcess collects output and error separately, so both can be
  // checked.
  const testing::ProcessResult result =
      testing::RunProcess({testing::KvotcfgPath(), dir.File("KVOT.CFG")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.standard_error, "kvotcfg: standard input and output must be a terminal.\n");
  EXPECT_TRUE(result.standard_output.empty());
  EXPECT_FALSE(testing::PathExists(dir.File("KVOT.CFG")));
}

TEST(KvotcfgTerminalTest, AShrunkTerminalAsksFor80x25AndTheScreenComesBackWhenItIsLargeAgain) {
  testing::TempDir dir;
  const ConfigRecord record = ConfigRecord::NewConfiguration();
  testing::WriteBytes(dir.File("KVOT.CFG"),
                      std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(dir.path(), "TERM=screen", "KVOT.CFG")));
  ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();

  tmux.Resize(70, 20);
  ASSERT_TRUE(WaitForText(tmux, "Please make the terminal at least 80x25 (it is 70x20)."))
      << tmux.Capture();
  std::vector<std::string> lines = testing::SplitLines(tmux.Capture());
  // The capture may carry blank rows below the message; they are dropped so that the count shows
  // the message standing alone on the top row.
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  EXPECT_EQ(lines.size(), 1u) << tmux.Capture();
  // Keys are refused while the screen cannot be seen.
  tmux.SendKeys({"Right"});
  // The height is enough now and the width one column short, so the message must come back with
  // the new size.
  tmux.Resize(79, 25);
  ASSERT_TRUE(WaitForText(tmux, "(it is 79x25)")) << tmux.Capture();

  tmux.Resize(80, 25);
  ASSERT_TRUE(WaitForText(tmux, "The Votaris Configuration 1.10")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  // This is the text shown at the start, for the first menu; had the Right key been taken, another
  // menu's text would stand here.
  EXPECT_NE(screen.find("Dos Shell, Program Information"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Misc"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Please make"), std::string::npos) << screen;
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Exit Without Saving")) << tmux.Capture();
  tmux.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "exit=0")) << tmux.Capture();
  EXPECT_EQ(testing::ReadBytes(dir.File("KVOT.CFG")),
            std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
}

}  // namespace
}  // namespace kvot
