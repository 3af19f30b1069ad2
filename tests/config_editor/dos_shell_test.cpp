// The DOS shell and the program information window.
#include "config_editor/dos_shell.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "platform/text_format.h"

namespace kvot::testing {
namespace {

TEST_F(EditorTest, ShellShowsItsLineThenGivesBackTheEditorScreenAndMenu) {
  WriteConfig(ConfigRecord::NewConfiguration());
  screen_.WriteText(1, 1, "C:\\BBS>kvotcfg", 0x07);
  screen_.SetCursor(2, 1);
  Screen::Snapshot editor_screen{};
  keys_.Press(kEnter).Check([&] { editor_screen = screen_.Save(); }).Press(kEnter);
  shell_.while_running = [&] {
    // The shell starts on a cleared screen in light grey with its line, the cursor below it.
    ExpectRow(screen_, 1, RowOf({{1, kShellBanner}}));
    ExpectAttributes(screen_, 1, 1, 25, 80, 0x07);
    for (int row = 2; row <= 25; ++row) ExpectRow(screen_, row, std::string(80, ' '));
    EXPECT_EQ(screen_.cursor_row(), 2);
    EXPECT_EQ(screen_.cursor_column(), 1);
    EXPECT_EQ(screen_.cursor_shape(), CursorShape::kNormal);
    // What the user types at the prompt.
    screen_.WriteText(2, 1, "C:\\BBS>dir", 0x07);
    screen_.SetCursor(3, 1);
  };
  keys_.Check([&] {
    EXPECT_EQ(shell_.runs, 1);
    EXPECT_TRUE(screen_.Save().cells == editor_screen.cells) << "the editor screen is back";
    ExpectAttributes(screen_, 4, 4, 17, 0x79);  // "Shell to Dos" still highlighted
  });
  keys_.Press(kDown).Press(kEnter).Press(kEnter);  // "About", any key
  keys_.Press(kEscape);
  QuitWithoutSaving();
  Run();
  // The way out puts back what the shell left, not the screen found at start.
  ExpectRow(screen_, 1, RowOf({{1, kShellBanner}}));
  ExpectRow(screen_, 2, RowOf({{1, "C:\\BBS>dir"}}));
  EXPECT_EQ(screen_.cursor_row(), 3);
}

TEST_F(EditorTest, AboutWindowUntilAKeyThenBackToTheMiscPullDown) {
  WriteConfig(ConfigRecord::NewConfiguration());
  keys_.Press(kEnter).Press(kDown).Press(kEnter).Check([&] {
    ExpectText(screen_, 6, 15, "\xD5" + Repeat(0xCD, 50) + "\xB8");
    ExpectText(screen_, 20, 15, "\xD4" + Repeat(0xCD, 50) + "\xBE");
    ExpectAttributes(screen_, 6, 15, 66, 0x1B);
    ExpectAttributes(screen_, 7, 15, 19, 15, 0x1B);
    const struct {
      int row;
      const char* text;
    } lines[] = {
        {8, "The Votaris Configuration"}, {10, "Version 1.10"}, {18, "Press any key to continue"}};
    for (const auto& line : lines) {
      ExpectText(screen_, line.row, 16, CenterText(line.text, 50));
      ExpectAttributes(screen_, line.row, 16, 65, 0x1F);
    }
    ExpectText(screen_, 7, 16, std::string(50, ' '));
    ExpectAttributes(screen_, 7, 16, 65, 0x1A);
    ExpectAttributes(screen_, 7, 67, 21, 68, 0x08);  // shadow
    EXPECT_EQ(screen_.cursor_shape(), CursorShape::kHidden);
  });
  keys_.Type("q").Check([&] {
    ExpectAttributes(screen_, 5, 4, 17, 0x79);  // "About" still highlighted
    EXPECT_EQ(screen_.At(8, 30).character, 0xB1);
  });
  keys_.Press(kEscape);
  QuitWithoutSaving();
  Run();
  // The window exploded in stages of 15 ms.
  ASSERT_FALSE(sleeper_.sleeps().empty());
  EXPECT_NE(std::find(sleeper_.sleeps().begin(), sleeper_.sleeps().end(), 15u),
            sleeper_.sleeps().end());
}

}  // namespace
}  // namespace kvot::testing
