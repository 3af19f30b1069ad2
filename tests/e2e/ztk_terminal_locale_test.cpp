// ztk and kvotcfg on terminals that cannot show everything, in tmux: colours only where terminfo
// has them (bold and reverse video elsewhere), UTF-8 box characters only in a UTF-8 locale
// (ASCII stand-ins or ncurses' line drawing otherwise), ztk's screen only on a terminal of at
// least 80x25, and, where ztk draws nothing, its failures printed.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "kvotcfg_session.h"
#include "run_log.h"

namespace kvot {
namespace {

std::vector<std::string> Rows(const std::string& capture) { return testing::SplitLines(capture); }

// A tree whose run completes, or, with `missing_questions`, ends in Task 2 with DOS error 2.
void WriteTree(testing::BbsTree& tree, bool missing_questions = false) {
  tree.door_users = {testing::DoorUser("Alice Walker")};
  tree.AddBbsUser("Alice Walker");
  tree.Write();
  if (missing_questions) std::filesystem::remove(tree.QuestionPath());
}

// Runs ztk in the session with `environment` (assignments for env; LC_ALL is removed so that
// LANG decides) and waits until it has ended; the pane stays.  Its exit code is shown last.
bool RunZtk(testing::TmuxSession& tmux, const testing::BbsTree& tree,
            const std::string& environment) {
  const std::string command = "env -u LC_ALL -u LC_CTYPE " + environment + " " +
                              testing::ShellQuote(testing::ZtkPath()) + " " +
                              testing::ShellQuote(tree.ConfigPath()) + "; echo exit=$?; " +
                              tmux.TmuxCommand() + " wait-for -S ztk-done; sleep 60";
  return tmux.Start(command) && tmux.WaitFor("ztk-done", 30);
}

bool AllAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(ZtkTerminalLocaleTest, Vt100GetsTheScreenInBoldWithoutAColour) {
  testing::BbsTree tree;
  WriteTree(tree);
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(RunZtk(tmux, tree, "TERM=vt100 LANG=C.UTF-8"));
  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 18u);
  EXPECT_EQ(rows[0].rfind("\u2552\u2550\u2550", 0), 0u) << rows[0];
  EXPECT_NE(rows[1].find("The Votaris Maintenance Utility 1.10"), std::string::npos);
  const std::set<int> shown = testing::SgrParameters(tmux.Capture(true));
  EXPECT_FALSE(testing::SelectsAColour(shown)) << tmux.Capture(true);
  EXPECT_TRUE(shown.contains(1)) << tmux.Capture(true);
  // What ztk itself sent: no colour either.
  const testing::ProcessResult sent = testing::RunOnTerminal(
      {testing::ZtkPath(), tree.ConfigPath()}, {"TERM=vt100", "LANG=C.UTF-8", "LC_ALL"});
  const std::set<int> parameters = testing::SgrParameters(sent.standard_output);
  EXPECT_FALSE(testing::SelectsAColour(parameters)) << sent.standard_output;
  EXPECT_TRUE(parameters.contains(1));
}

TEST(ZtkTerminalLocaleTest, LangCGetsAsciiStandInsForTheBoxCharacters) {
  testing::BbsTree tree;
  WriteTree(tree);
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(RunZtk(tmux, tree, "TERM=xterm-256color LANG=C"));
  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 18u);
  EXPECT_EQ(rows[0], "+" + std::string(78, '=') + "+");
  EXPECT_EQ(rows[1],
            "|                     The Votaris Maintenance Utility 1.10"
            "                     |");
  EXPECT_EQ(rows[5], "+" + std::string(78, '=') + "+");
  EXPECT_TRUE(AllAscii(tmux.Capture())) << tmux.Capture();
  const testing::ProcessResult sent = testing::RunOnTerminal(
      {testing::ZtkPath(), tree.ConfigPath()}, {"TERM=xterm-256color", "LANG=C", "LC_ALL"});
  EXPECT_TRUE(AllAscii(sent.standard_output)) << sent.standard_output;
  EXPECT_TRUE(testing::SelectsAColour(testing::SgrParameters(sent.standard_output)));
}

// Where ztk draws nothing, the run's failure is printed: the exit handler's lines, and the one
// that names the file.
void ExpectPrintedFailureOnly(testing::TmuxSession& tmux, const testing::BbsTree& tree) {
  const std::string pane = tmux.Capture(/*escapes=*/false, /*joined=*/true);
  EXPECT_EQ(pane.find("\u2552"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("The Votaris Maintenance Utility"), std::string::npos) << pane;
  const std::vector<std::string> rows = Rows(pane);
  std::vector<std::string> failure;
  for (const std::string& row : rows) {
    if (testing::IsExitLine(row, ".*")) failure.push_back(row.substr(29));
  }
  ASSERT_EQ(failure.size(), 3u) << pane;
  EXPECT_TRUE(failure[0].starts_with("Error : 2 (")) << failure[0];
  EXPECT_EQ(failure[1], "DOS ERROR : File not found");
  EXPECT_EQ(failure[2], "cannot open " + tree.QuestionPath() + ": No such file or directory");
  EXPECT_NE(pane.find("exit=2"), std::string::npos) << pane;
  // The same lines are in the log.
  const std::vector<std::string> log = tree.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.end()[-2].substr(29), failure[2]);
}

TEST(ZtkTerminalLocaleTest, ATerminalSmallerThan80x25GetsNoScreenAndTheFailurePrinted) {
  testing::BbsTree tree;
  WriteTree(tree, /*missing_questions=*/true);
  testing::TmuxSession tmux(60, 20);
  ASSERT_TRUE(RunZtk(tmux, tree, "TERM=xterm-256color LANG=C.UTF-8"));
  ExpectPrintedFailureOnly(tmux, tree);
}

TEST(ZtkTerminalLocaleTest, ADumbTerminalGetsTheFailurePrinted) {
  testing::BbsTree tree;
  WriteTree(tree, /*missing_questions=*/true);
  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(RunZtk(tmux, tree, "TERM=dumb LANG=C.UTF-8"));
  ExpectPrintedFailureOnly(tmux, tree);
  // Once: standard error is the same terminal as standard output.
  const testing::ProcessResult sent = testing::RunOnTerminal(
      {testing::ZtkPath(), tree.ConfigPath()}, {"TERM=dumb", "LANG=C.UTF-8", "LC_ALL"});
  EXPECT_EQ(sent.exit_code, 2);
  EXPECT_EQ(sent.standard_output.find('\x1b'), std::string::npos) << sent.standard_output;
  EXPECT_EQ(testing::SplitLines(sent.standard_output).size(), 3u) << sent.standard_output;
}

TEST(ZtkTerminalLocaleTest, KvotcfgDrawsWithNcursesLineDrawingOutsideAUtf8Locale) {
  testing::TempDir dir;
  const ConfigRecord config = ConfigRecord::NewConfiguration();
  testing::WriteBytes(dir.File("KVOT.CFG"),
                      std::vector<std::uint8_t>(config.bytes().begin(), config.bytes().end()));
  const struct {
    const char* environment;
    bool utf8;
  } cases[] = {{"TERM=screen LANG=C", false}, {"TERM=screen LANG=C.UTF-8", true}};
  int columns = 80;
  for (const auto& c : cases) {
    // A session of its own size: one of the same size would reuse the server the last one's
    // end is still taking down.
    testing::TmuxSession tmux(columns++, 25);
    ASSERT_TRUE(tmux.Start(testing::KvotcfgCommand(
        dir.path(), std::string("-u LC_ALL -u LC_CTYPE ") + c.environment, "KVOT.CFG")));
    ASSERT_TRUE(testing::WaitForText(tmux, "The Votaris Configuration 1.10")) << tmux.Capture();
    const std::string pane = tmux.Capture();
    const std::vector<std::string> rows = Rows(pane);
    ASSERT_GE(rows.size(), 4u);
    if (c.utf8) {
      EXPECT_EQ(rows[0].rfind("\u2552\u2550", 0), 0u) << pane;
      EXPECT_NE(rows[3].find("\u2592\u2592"), std::string::npos) << pane;
    } else {
      // No byte of UTF-8: the frame and the background are ncurses' line-drawing characters,
      // which it sends in the terminal's alternate character set (tmux shows their letters).
      EXPECT_TRUE(AllAscii(pane)) << pane;
      EXPECT_NE(rows[0].find("The Votaris Configuration 1.10"), std::string::npos) << pane;
      EXPECT_EQ(rows[3], std::string(80, 'a')) << pane;  // the shade block, as ACS_CKBOARD
    }
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(testing::WaitForText(tmux, "Exit Without Saving")) << tmux.Capture();
    tmux.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(testing::WaitForText(tmux, "exit=0")) << tmux.Capture();
  }
}

}  // namespace
}  // namespace kvot
