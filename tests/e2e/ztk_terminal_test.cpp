// ztk on a real terminal (tmux): the screen is drawn in place with colours.
#include <gtest/gtest.h>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

std::vector<std::string> Rows(const std::string& capture) { return testing::SplitLines(capture); }

TEST(ZtkTerminalTest, HeaderWindowDailyLineAndCursorBelowTheOutput) {
  testing::BbsTree tree;
  tree.door_users = {testing::DoorUser("Alice Walker")};
  tree.AddBbsUser("Alice Walker");
  tree.Write();

  testing::TmuxSession tmux(80, 25);
  const std::string command = testing::ShellQuote(testing::ZtkPath()) + " " +
                              testing::ShellQuote(tree.ConfigPath()) + "; " + tmux.TmuxCommand() +
                              " wait-for -S ztk-done; sleep 60";
  ASSERT_TRUE(tmux.Start(command));
  ASSERT_TRUE(tmux.WaitFor("ztk-done", 30));

  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 20u);
  EXPECT_EQ(
      rows[0], "\u2552" + [] {
        std::string line;
        for (int i = 0; i < 78; ++i) line += "\u2550";
        return line;
      }() + "\u2555");
  EXPECT_EQ(rows[1],
            "\u2502                     The Votaris Maintenance Utility 1.10"
            "                     \u2502");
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
