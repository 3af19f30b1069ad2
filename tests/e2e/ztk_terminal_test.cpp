// ztk on a real terminal (tmux, or a pseudo-terminal of its own): the screen is drawn in place
// with colours, without them under NO_COLOR, and not at all on a dumb terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/dos_error.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

std::vector<std::string> Rows(const std::string& capture) { return testing::SplitLines(capture); }

std::string TopBorder() {
  std::string line = "\u2552";
  for (int i = 0; i < 78; ++i) line += "\u2550";
  return line + "\u2555";
}

// Runs ztk on the tree in the session and waits until it has ended; the pane stays.
bool RunZtk(testing::TmuxSession& tmux, const testing::BbsTree& tree) {
  const std::string command = testing::ShellQuote(testing::ZtkPath()) + " " +
                              testing::ShellQuote(tree.ConfigPath()) + "; " + tmux.TmuxCommand() +
                              " wait-for -S ztk-done; sleep 60";
  return tmux.Start(command) && tmux.WaitFor("ztk-done", 30);
}

// The header window's top border and title row.
void ExpectTitleRows(const std::vector<std::string>& rows) {
  EXPECT_EQ(rows[0], TopBorder());
  EXPECT_EQ(rows[1],
            "\u2502                     The Votaris Maintenance Utility 1.10"
            "                     \u2502");
}

// A tree whose configuration names no log, so that the log lines go to standard output.
void WriteTreeWithoutLog(testing::BbsTree& tree) {
  tree.door_users = {testing::DoorUser("Alice Walker")};
  tree.AddBbsUser("Alice Walker");
  tree.config.Set(ConfigRecord::kMaintLogPath, "");
  tree.Write();
}

TEST(ZtkTerminalTest, ADumbTerminalGetsJustTheLinesWithoutAnyEscape) {
  for (const char* term : {"TERM=dumb", "TERM", "TERM="}) {
    testing::BbsTree tree;
    WriteTreeWithoutLog(tree);
    const testing::ProcessResult result =
        testing::RunOnTerminal({testing::ZtkPath(), tree.ConfigPath()}, {term, "NO_COLOR"});
    EXPECT_EQ(result.exit_code, 0) << term;
    EXPECT_EQ(result.standard_output.find('\x1b'), std::string::npos)
        << term << ": " << result.standard_output;
    EXPECT_EQ(result.standard_output.rfind(" Daily Maintenance for : ", 0), 0u)
        << term << ": " << result.standard_output;
  }
}

TEST(ZtkTerminalTest, NoColorDrawsTheScreenWithoutAColourSequenceInBoldAndReverse) {
  testing::BbsTree tree;
  WriteTreeWithoutLog(tree);
  const testing::ProcessResult result = testing::RunOnTerminal(
      {testing::ZtkPath(), tree.ConfigPath()}, {"TERM=xterm-256color", "NO_COLOR=1"});
  EXPECT_EQ(result.exit_code, 0);
  const std::string& shown = result.standard_output;
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos) << shown;
  EXPECT_NE(shown.find(TopBorder()), std::string::npos) << shown;
  EXPECT_NE(shown.find("Votaris"), std::string::npos);
  // No colour, and bold where DOS has a bright foreground, as kvotcfg shows it.
  const std::set<int> sgr = testing::SgrParameters(shown);
  EXPECT_FALSE(testing::SelectsAColour(sgr)) << shown;
  EXPECT_TRUE(sgr.contains(1)) << shown;
  EXPECT_NE(shown.find(" Daily Maintenance for : "), std::string::npos);
}

TEST(ZtkTerminalTest, WithoutALogPathTheLogLinesFollowBelowTheWholeScreen) {
  testing::BbsTree tree;
  WriteTreeWithoutLog(tree);
  testing::TmuxSession tmux(80, 40);
  ASSERT_TRUE(RunZtk(tmux, tree));

  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 22u);
  ExpectTitleRows(rows);
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)], "\u2502" + std::string(78, ' ') + "\u2502")
        << row;
  }
  EXPECT_EQ(rows[5].rfind("\u2558", 0), 0u);
  EXPECT_EQ(rows[17].rfind("         Active : 0:", 0), 0u) << rows[17];
  // The log lines start on the row where the screen left the cursor, below the elapsed time.
  EXPECT_EQ(rows[19].rfind(" Daily Maintenance for : ", 0), 0u) << tmux.Capture();
}

bool WaitForPane(testing::TmuxSession& tmux, const std::string& text, bool present = true) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if ((tmux.Capture().find(text) != std::string::npos) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ZtkTerminalTest, AfterCtrlZAndFgTheScreenIsDrawnAgain) {
  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Amy")};
  tree.questions = {testing::Question("Modems", 1)};
  tree.AddBbsUser("Amy");
  tree.Write();
  // The BBS holds USERS.BBS, so ztk waits in Task 2 with its screen drawn.
  RecordFile users{kvot::testing::Disk()};
  ASSERT_EQ(users.Open(tree.UsersPath(), Ra200UserRecord::kSize, kOpenReadWrite), dos::kOk);
  ASSERT_TRUE(LockRecordsOnce(users, 1, 1));

  testing::TmuxSession tmux(80, 30);
  ASSERT_TRUE(tmux.Start("env PS1='ready$ ' bash --norc --noprofile -i"));
  ASSERT_TRUE(WaitForPane(tmux, "ready$"));
  // ztk alone on the command line: a shell goes on with the rest of a list once a job stops.
  tmux.SendKeys(
      {testing::ShellQuote(testing::ZtkPath()) + " " + testing::ShellQuote(tree.ConfigPath()),
       "Enter"});
  ASSERT_TRUE(WaitForPane(tmux, "Maintenance Task 2.")) << tmux.Capture();
  tmux.SendKeys({"C-z"});
  ASSERT_TRUE(WaitForPane(tmux, "Stopped")) << tmux.Capture();

  ASSERT_TRUE(UnlockRecords(users, 1, 1));
  tmux.SendKeys({"fg", "Enter"});
  ASSERT_TRUE(WaitForPane(tmux, "         Active : 0:")) << tmux.Capture();
  const std::string pane = tmux.Capture();
  const std::vector<std::string> rows = Rows(pane);
  ASSERT_GE(rows.size(), 18u) << pane;
  EXPECT_EQ(rows[0], TopBorder()) << pane;
  EXPECT_NE(rows[7].find("Daily Maintenance for "), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Stopped"), std::string::npos) << pane;
}

TEST(ZtkTerminalTest, HeaderWindowDailyLineAndCursorBelowTheOutput) {
  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Alice Walker")};
  tree.AddBbsUser("Alice Walker");
  tree.Write();

  testing::TmuxSession tmux(80, 25);
  ASSERT_TRUE(RunZtk(tmux, tree));

  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 20u);
  ExpectTitleRows(rows);
  EXPECT_EQ(rows[5].rfind("\u2558", 0), 0u);
  EXPECT_NE(rows[7].find("Daily Maintenance for "), std::string::npos);
  EXPECT_EQ(rows[9].rfind("         Maintenance Task 1.", 0), 0u) << rows[9];
  EXPECT_EQ(rows[15].rfind("         Maintenance Task 3.", 0), 0u) << rows[15];
  EXPECT_EQ(rows[17].rfind("         Active : 0:", 0), 0u) << rows[17];

  // The daily line in yellow (bright foreground 93), the window in bright white on blue.
  const std::vector<std::string> coloured = Rows(tmux.Capture(true));
  ASSERT_GE(coloured.size(), 8u);
  EXPECT_NE(coloured[7].find("93"), std::string::npos) << coloured[7];
  EXPECT_EQ(coloured[0].rfind("\x1b[97m\x1b[44m", 0), 0u) << coloured[0];

  int column = 0, row = 0;
  tmux.Cursor(&column, &row);
  EXPECT_EQ(row, 19);    // interior row 19 = screen row 20, two rows below the elapsed line
  EXPECT_EQ(column, 1);  // interior column 1 = screen column 2
}

}  // namespace
}  // namespace kvot
