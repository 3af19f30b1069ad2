// kvotcfg on a real terminal: creating a configuration, editing it and saving it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kvotcfg_session.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::WaitForText;

// Drives the real program in an 80x25 tmux pane: keys go in, and WaitForText polls the pane until
// an expected text appears, which keeps the two in step. The first test creates a configuration,
// edits a path, a name, a number and a flag set, saves, and compares the file byte for byte with a
// record built through ConfigRecord. The second leaves by the unsaved exit and expects an empty
// directory.
TEST(KvotcfgEditTest, CreatesEditsAPathANumberAndTheFlagsAndSaves) {
  testing::TempDir dir;
  ::mkdir(dir.File("c").c_str(), 0755);
  ::mkdir(dir.File("c/bbs").c_str(), 0755);
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(
      dir.path(), "TERM=screen KVOT_DRIVES=C=" + testing::ShellQuote(dir.File("c")), "KVOT.CFG")));

  ASSERT_TRUE(WaitForText(tmux, "Would you like to create it ?")) << tmux.Capture();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();
  EXPECT_TRUE(testing::PathExists(dir.File("KVOT.CFG")));

  // The colours: bright white on blue for the bar, blue on light grey for the background.
  const std::vector<std::string> coloured = testing::SplitLines(tmux.Capture(true));
  ASSERT_GE(coloured.size(), 5u);
  // SGR 44 and 47 are the blue and the light grey background; searching for the tail with its m
  // also matches a combined sequence such as 1;37;44m.
  EXPECT_NE(coloured[0].find("44m"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[4].find("47m"), std::string::npos) << coloured[4];
  EXPECT_NE(coloured[4].find("\u2592"), std::string::npos) << coloured[4];

  // Paths: BBS Path typed in lower case without its backslash.
  tmux.SendKeys({"Right", "Right", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Path to main BBS files.")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  tmux.SendKeys({"c:\\bbsq"});
  ASSERT_TRUE(WaitForText(tmux, "C:\\BBSQ")) << tmux.Capture();
  // Keypad keys: Backspace, Home, Delete.
  tmux.SendKeys({"BSpace", "Home", "DC"});
  // From C:\BBSQ, Backspace drops the Q, Home goes to the front and Delete takes the C. The
  // trailing blank in the pattern rules out a Q still on the screen.
  ASSERT_TRUE(WaitForText(tmux, " :\\BBS ")) << tmux.Capture();
  tmux.SendKeys({"c"});
  ASSERT_TRUE(WaitForText(tmux, "C:\\BBS ")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  // The closing backslash was not typed: the editor adds it when Enter accepts the path.
  ASSERT_TRUE(WaitForText(tmux, "C:\\BBS\\")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Program Paths")) << tmux.Capture();

  // Defaults: the sysop's name typed in UTF-8 (the euro sign has no CP437 form and is
  // refused), Node Number 7, then the A flags.
  tmux.SendKeys({"Right", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Name of Sysop")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  tmux.SendKeys({"j\u00f6rg\u20ac\u00e4"});
  // The two letters come back as capitals, and the refused euro sign leaves no gap between G and
  // Ä.
  ASSERT_TRUE(WaitForText(tmux, "J\u00d6RG\u00c4 ")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  tmux.SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Must be between 0 and 255.")) << tmux.Capture();
  tmux.SendKeys({"7", "Enter"});
  tmux.SendKeys({"Down", "Down", "Down"});
  ASSERT_TRUE(WaitForText(tmux, "Change flags for mandatory voting.")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForText(tmux, "Mandatory Voting Flags")) << tmux.Capture();
  tmux.SendKeys({"Space"});
  tmux.SendKeys({"xx"});
  // The X's stand in the first two of eight places; the saved record must hold them as 3, binary
  // 11.
  ASSERT_TRUE(WaitForText(tmux, "XX------")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Change flags for mandatory voting.")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Defaults for voting and mandatory voting.")) << tmux.Capture();

  // Save.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Save Configuration File and Exit")) << tmux.Capture();
  tmux.SendKeys({"Down", "Down"});
  // The search is case-sensitive, so the small letters match the description of the highlighted
  // entry and not the menu entry itself. Enter is sent once this shows that the bar has arrived.
  ASSERT_TRUE(WaitForText(tmux, "Save configuration file and exit.")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForText(tmux, "exit=0")) << tmux.Capture();

  // The terminal is back as it was: the line from before, none of the editor.
  const std::string after = tmux.Capture();
  EXPECT_NE(after.find("before-kvotcfg"), std::string::npos) << after;
  EXPECT_EQ(after.find("The Votaris Configuration"), std::string::npos) << after;

  const std::vector<std::uint8_t> bytes = testing::ReadBytes(dir.File("KVOT.CFG"));
  ASSERT_EQ(bytes.size(), 811u);
  ConfigRecord expected = ConfigRecord::NewConfiguration();
  expected.Set(ConfigRecord::kBbsPath, "C:\\BBS\\");
  // In CP437 0x99 is Ö and 0x8E is Ä, so the name is stored in single bytes and not in the UTF-8
  // that was typed.
  expected.Set(ConfigRecord::kSysopName, "J\x99RG\x8E");
  expected.SetNodeNumber(7);
  expected.SetMandatoryFlags(0, 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], expected.bytes()[i]) << "byte " << i;
  }
}

TEST(KvotcfgEditTest, ExitWithoutSavingRemovesTheFileThatTheCreateDialogueMade) {
  testing::TempDir dir;
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(dir.path(), "TERM=screen", "NODE1.CFG")));
  // The question names the file in its top border.
  ASSERT_TRUE(WaitForText(tmux, " NODE1.CFG ")) << tmux.Capture();
  ASSERT_TRUE(WaitForText(tmux, "Would you like to create it ?")) << tmux.Capture();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();
  EXPECT_TRUE(testing::PathExists(dir.File("NODE1.CFG")));
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(tmux, "Exit Without Saving")) << tmux.Capture();
  // One Down reaches the unsaved exit; two, as in the first test, would reach the save.
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(WaitForText(tmux, "Quit without saving configuration file.")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForText(tmux, "exit=0")) << tmux.Capture();
  EXPECT_FALSE(testing::PathExists(dir.File("NODE1.CFG")));
  EXPECT_TRUE(testing::SnapshotFiles(dir.path()).empty());
}

}  // namespace
}  // namespace kvot
