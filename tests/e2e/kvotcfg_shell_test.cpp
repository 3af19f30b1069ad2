// kvotcfg's DOS shell on a real terminal: the terminal goes to the shell and comes back.
#include <gtest/gtest.h>

#include "kvotcfg_session.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::WaitForText;

TEST(KvotcfgShellTest, ShellsOutRunsACommandAndFindsTheEditorScreenBack) {
  testing::TempDir dir;
  const ConfigRecord config = ConfigRecord::NewConfiguration();
  const std::vector<std::uint8_t> bytes(config.bytes().begin(), config.bytes().end());
  testing::WriteBytes(dir.File("KVOT.CFG"), bytes);
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(tmux.Start(
      testing::KvotcfgCommand(dir.path(), "-u COMSPEC SHELL=/bin/sh PS1='dos> '", "KVOT.CFG")));
  ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();
  const std::string editor_screen = tmux.Capture();

  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Shell to Dos")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Type EXIT to return to The Votaris Configuration."))
      << tmux.Capture();
  ASSERT_TRUE(WaitForText(tmux, "dos>")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Program Information"), std::string::npos) << "the editor is gone";
  tmux.SendKeys({"echo shell-$((6*7))", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "shell-42")) << tmux.Capture();
  tmux.SendKeys({"exit", "Enter"});

  // The editor's screen with the "Misc" pull-down open and "Shell to Dos" highlighted.
  ASSERT_TRUE(WaitForText(tmux, "The Votaris Configuration 1.10")) << tmux.Capture();
  ASSERT_TRUE(WaitForText(tmux, "\u2502 Shell to Dos \u2502")) << tmux.Capture();
  const std::vector<std::string> rows = testing::SplitLines(tmux.Capture());
  ASSERT_GE(rows.size(), 25u);
  const std::vector<std::string> before = testing::SplitLines(editor_screen);
  EXPECT_EQ(rows[0], before[0]);
  EXPECT_EQ(rows[1], before[1]);
  EXPECT_EQ(rows[10], before[10]);
  EXPECT_NE(rows[23].find("Shell to Dos"), std::string::npos) << rows[23];

  // Leaving without saving: what the shell left is the screen the user gets back.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Exit Without Saving")) << tmux.Capture();
  tmux.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "exit=0")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("shell-42"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(testing::ReadBytes(dir.File("KVOT.CFG")), bytes);
}

}  // namespace
}  // namespace kvot
