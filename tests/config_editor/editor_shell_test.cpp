// The main screen, the "Misc" pull-down, the quit menu, the create dialogue and the way out.
#include "config_editor/editor_shell.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "platform/text_format.h"

namespace kvot::testing {
namespace {

// Builds one horizontal frame line, the two end bytes with a run of 0xCD between them. `width`
// counts both ends, so 16 gives 1 + 14 + 1 bytes; it must be at least 2.
std::string FrameRow(std::uint8_t left, std::uint8_t right, int width) {
  return std::string(1, static_cast<char>(left)) + Repeat(0xCD, width - 2) +
         std::string(1, static_cast<char>(right));
}

// Describes the idle screen with the bar on "Misc". Tests also call it after a menu has closed,
// where it proves that the covered cells came back and that the highlight did not move.
void ExpectMainScreen(const Screen& screen) {
  // RowOf lays later pieces over earlier ones: the 30-character title replaces columns 25 to 54 of
  // the border, the same range that gets its own attribute below.
  ExpectRow(screen, 1,
            RowOf({{1, FrameRow(0xD5, 0xB8, 78)}, {25, "The Votaris Configuration 1.10"}}));
  ExpectRow(screen, 2,
            RowOf({{1, "\xB3"},
                   {6, "Misc"},
                   {19, "BBS Software"},
                   {41, "Paths"},
                   {56, "Defaults"},
                   {71, "Quit"},
                   {78, "\xB3"}}));
  ExpectRow(screen, 3, RowOf({{1, FrameRow(0xD4, 0xBE, 78)}}));
  ExpectAttributes(screen, 1, 1, 24, 0x1F);
  ExpectAttributes(screen, 1, 25, 54, 0x1B);  // the title
  ExpectAttributes(screen, 1, 55, 78, 0x1F);
  ExpectAttributes(screen, 2, 1, 5, 0x1F);
  ExpectAttributes(screen, 2, 6, 9, 0x79);  // "Misc" highlighted
  ExpectAttributes(screen, 2, 10, 78, 0x1F);
  ExpectAttributes(screen, 3, 1, 78, 0x1F);
  // The bar's shadow: two columns from row 2, one row below from column 3.
  ExpectAttributes(screen, 2, 79, 4, 80, 0x00);
  ExpectAttributes(screen, 4, 3, 78, 0x00);
  ExpectAttributes(screen, 4, 1, 2, 0x71);
  // The background.
  ExpectCharacters(screen, 4, 1, 23, 80, 0xB1);
  ExpectAttributes(screen, 5, 1, 23, 80, 0x71);
  // The help lines of "Misc".
  ExpectRow(screen, 24, CenterText("Dos Shell, Program Information", 80));
  ExpectRow(screen, 25, std::string(80, ' '));
  ExpectAttributes(screen, 24, 1, 25, 80, 0x0E);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::kHidden);
}

TEST_F(EditorTest, MainScreenBarBackgroundTitleAndHelpLines) {
  WriteConfig(ConfigRecord::NewConfiguration());
  // Check() queues the lambda, which runs inside Run() once the script reaches it. Locals captured
  // by reference must still be alive then.
  keys_.Check([&] { ExpectMainScreen(screen_); });
  QuitWithoutSaving();
  EXPECT_EQ(Run().exit_code, 0);
}

TEST_F(EditorTest, MiscPullDownAndEscClosingOnlyIt) {
  WriteConfig(ConfigRecord::NewConfiguration());
  keys_.Press(kEnter).Check([&] {
    // The pull-down's top line shares row 3 with the bar's lower border. Its 16 columns, 3 to 18,
    // are laid over that border, with 0xD1 at both ends where a free-standing window has corners.
    ExpectRow(screen_, 3, RowOf({{1, FrameRow(0xD4, 0xBE, 78)}, {3, FrameRow(0xD1, 0xD1, 16)}}));
    ExpectText(screen_, 4, 3, "\xB3 Shell to Dos \xB3");
    ExpectText(screen_, 5, 3, "\xB3 About        \xB3");
    ExpectText(screen_, 6, 3, FrameRow(0xD4, 0xBE, 16));
    ExpectAttributes(screen_, 4, 4, 17, 0x79);
    ExpectAttributes(screen_, 5, 4, 17, 0x1F);
    ExpectAttributes(screen_, 3, 3, 18, 0x1F);  // the frame
    ExpectAttributes(screen_, 6, 3, 18, 0x1F);
    ExpectAttributes(screen_, 4, 3, 5, 3, 0x1F);
    ExpectAttributes(screen_, 4, 18, 5, 18, 0x1F);
    ExpectAttributes(screen_, 4, 19, 7, 20, 0x00);  // its shadow
    ExpectAttributes(screen_, 7, 5, 18, 0x00);
    ExpectRow(screen_, 24, CenterText("Shell to Dos", 80));
  });
  keys_.Press(kDown).Check([&] {
    ExpectAttributes(screen_, 5, 4, 17, 0x79);
    ExpectRow(screen_, 24, CenterText("Program Information", 80));
  });
  // If this Esc also opened the quit menu, the main screen check would fail and the Esc that
  // begins QuitWithoutSaving() would meet the wrong state.
  keys_.Press(kEscape).Check([&] { ExpectMainScreen(screen_); });
  QuitWithoutSaving();
  Run();
}

// Checks the menu's own cells, its shadow and the help line. It leaves the bar out, because the
// highlight there depends on where the menu was opened from.
void ExpectQuitMenu(const Screen& screen) {
  ExpectText(screen, 10, 20, FrameRow(0xD5, 0xB8, 44));
  ExpectText(screen, 11, 20, "\xB3 " + CenterText("Don't Quit, Return to program", 40) + " \xB3");
  ExpectText(screen, 12, 20, "\xB3 " + CenterText("Exit Without Saving", 40) + " \xB3");
  ExpectText(screen, 13, 20,
             "\xB3 " + CenterText("Save Configuration File and Exit", 40) + " \xB3");
  ExpectText(screen, 14, 20, FrameRow(0xD4, 0xBE, 44));
  ExpectAttributes(screen, 11, 21, 62, 0x79);
  for (int row : {12, 13}) {
    ExpectAttributes(screen, row, 21, 21, 0x1F);
    // The hot attribute sits on the first of the 40 centred columns, which is a blank here: "Exit
    // Without Saving" has 19 characters, so the text itself starts further right. On the
    // highlighted item in row 11, 0x79 covers this column too.
    EXPECT_EQ(screen.At(row, 22).attribute, 0x1B) << "hot character, row " << row;
    ExpectAttributes(screen, row, 23, 62, 0x1F);
  }
  ExpectAttributes(screen, 11, 64, 15, 65, 0x00);
  ExpectAttributes(screen, 15, 22, 63, 0x00);
  ExpectRow(screen, 24, CenterText("Don't quit program, return to main menu.", 80));
}

TEST_F(EditorTest, EscOnTheBarOpensTheQuitMenuAsQuitDoesAndTheSpaceBarReturns) {
  WriteConfig(ConfigRecord::NewConfiguration());
  // Filled by the first check and read by a later one. This works because both run in the same
  // Run().
  Screen::Snapshot by_esc{};
  keys_.Press(kEscape).Check([&] {
    ExpectQuitMenu(screen_);
    by_esc = screen_.Save();
  });
  keys_.Type(" ").Check([&] { ExpectMainScreen(screen_); });
  // "Quit" on the bar opens the same menu (only the bar's highlight differs).
  keys_.Press(kLeft).Press(kEnter).Check([&] {
    ExpectQuitMenu(screen_);
    for (int row = 4; row <= 25; ++row) {
      EXPECT_EQ(screen_.RowText(row), RowTextOf(by_esc, row)) << "row " << row;
    }
  });
  keys_.Press(kEscape).Check([&] {
    // The single Left from "Misc" wrapped round to "Quit", the last item, and closing the menu
    // leaves the bar there.
    ExpectAttributes(screen_, 2, 71, 74, 0x79);
    EXPECT_EQ(screen_.At(11, 30).character, 0xB1) << "the quit menu is closed";
  });
  QuitWithoutSaving();
  EXPECT_EQ(Run().exit_code, 0);
}

// Each case walks from the bar to some place, presses Ctrl-C and then saves. Saving is what makes
// the test strict: a half-finished edit that leaked into the configuration would reach the file
// and be read back.
TEST_F(EditorTest, CtrlCFromAnywhereAbandonsWhatIsEditedAndOpensTheQuitMenu) {
  constexpr Key kCtrlC = Key::Character(0x03);
  // Maps drive C: to the test's root, so "c:\nodir" names a missing directory on a known drive. If
  // it were wrongly created, it would appear as NODIR under the root, where the loop looks for it.
  ScopedEnvironment drives("KVOT_DRIVES", "C=" + root_);
  const ConfigRecord original = ConfigRecord::NewConfiguration();
  const struct {
    const char* where;
    std::vector<Key> keys;  // from the bar
    const char* typed;      // then typed
  } cases[] = {
      {"the bar", {}, ""},
      {"the Misc pull-down", {kEnter}, ""},
      {"the About window", {kEnter, kDown, kEnter}, ""},
      {"the BBS software list", {kRight, kEnter, kDown}, ""},
      {"a path being edited", {kRight, kRight, kEnter, kEnter}, "c:\\bbs"},
      {"the Error window of a path", {kRight, kRight, kEnter, kEnter}, "c:\\nodir\r"},
      {"a name being edited", {kRight, kRight, kRight, kEnter, kEnter}, "sysop"},
      {"the quit menu", {kEscape}, ""},
  };
  for (const auto& c : cases) {
    // Every pass ends with a save, so the file is reset to keep one case from affecting the next.
    WriteConfig(original);
    for (const Key& key : c.keys) keys_.Press(key);
    for (const char* p = c.typed; *p != '\0'; ++p) {
      keys_.Press(*p == '\r' ? kEnter : Key::Character(static_cast<std::uint8_t>(*p)));
    }
    keys_.Press(kCtrlC).Check([&] { ExpectQuitMenu(screen_); });
    // SaveAndQuit() would not fit here: its leading Esc would close the quit menu that Ctrl-C has
    // already opened.
    keys_.Press(kDown).Press(kDown).Press(kEnter);  // "Save Configuration File and Exit"
    EXPECT_EQ(Run().exit_code, 0) << c.where;
    // What was being edited is abandoned (a string's tail may keep what was typed).
    const ConfigRecord saved = ReadConfig();
    EXPECT_EQ(saved.BbsPath(), "") << c.where;
    EXPECT_EQ(saved.SysopName(), "") << c.where;
    // In the list case the bar was moved to the second item but nothing was chosen, so the value
    // must still be 1.
    EXPECT_EQ(saved.BbsSoftware(), 1) << c.where;
    EXPECT_FALSE(PathExists(files_, Path("NODIR"))) << c.where;
  }
  // In the create dialogue, before there is anything to save, Ctrl-C answers "N".
  ASSERT_EQ(files_.Remove(ConfigPath()), 0);
  keys_.Press(kCtrlC);
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_FALSE(PathExists(files_, ConfigPath()));
}

TEST_F(EditorTest, CreateDialogueIgnoresOtherKeysAndTakesLowerCaseY) {
  // The file is named in the top border, its start left out where it is too long.
  const std::string path = ConfigPath();
  // At most 35 characters of path are shown. A longer one becomes "..." plus its last 32, which
  // keeps the file name visible, and a space on either side makes 37 at most, within the 39
  // columns between the corners.
  const std::string title =
      " " + (path.size() <= 35 ? path : "..." + path.substr(path.size() - 32)) + " ";
  keys_.Check([&] {
    // For "/cfg/KVOT.CFG", 13 characters, the title has 15: 12 border columns come before it and
    // 39 - 12 - 15 = 12 after it. When the remainder is odd, the extra column goes to the right.
    const int before = (39 - static_cast<int>(title.size())) / 2;
    ExpectText(screen_, 10, 20,
               "\xD5" + std::string(static_cast<std::size_t>(before), '\xCD') + title +
                   std::string(static_cast<std::size_t>(39 - before) - title.size(), '\xCD') +
                   "\xB8");
    ExpectText(screen_, 11, 20, "\xB3" + CenterText("This file does not exist,", 35));
    ExpectText(screen_, 12, 20, "\xB3" + CenterText("Would you like to create it ?", 35));
    ExpectAttributes(screen_, 10, 20, 20, 0x0B);
    ExpectAttributes(screen_, 10, 21 + before, 20 + before + static_cast<int>(title.size()), 0x0A);
    ExpectAttributes(screen_, 10, 60, 60, 0x0B);
    ExpectAttributes(screen_, 11, 21, 13, 59, 0x0C);
    EXPECT_EQ(screen_.cursor_row(), 12);
    // Column 56 is the first one after the 35 centred columns that start at 21.
    EXPECT_EQ(screen_.cursor_column(), 56);
  });
  // Esc and Enter are among the ignored keys, so neither counts as a "no" in this dialogue.
  keys_.Type("a").Press(kEscape).Press(kEnter).Type("x").Check([&] {
    ExpectText(screen_, 11, 26, "This file does not exist,");
    EXPECT_FALSE(PathExists(files_, ConfigPath()));
  });
  keys_.Type("y").Check([&] {
    EXPECT_TRUE(PathExists(files_, ConfigPath()));
    // Answering "y" creates the file at once, with no bytes in it; the record is written only by a
    // later save.
    EXPECT_EQ(ReadBytes(files_, ConfigPath()).size(), 0u);
    ExpectMainScreen(screen_);
  });
  QuitWithoutSaving();
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_FALSE(PathExists(files_, ConfigPath())) << "exit without saving removes the file it made";

  // An empty file that this session did not make is taken as new without asking, and stays.
  WriteBytes(files_, ConfigPath(), {});
  // The fixture can run the editor again on the same files. This run leaves the file empty, so the
  // next one takes it as new as well, and its save writes the full 811 bytes.
  keys_.Check([&] { ExpectMainScreen(screen_); });
  QuitWithoutSaving();
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_TRUE(PathExists(files_, ConfigPath()));
  keys_.Check([&] { ExpectMainScreen(screen_); });
  SaveAndQuit();
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadBytes(files_, ConfigPath()).size(), 811u);
}

// Leaving without saving may delete only the very file this session created. The rename case swaps
// in another file that is also empty, so a check of the size alone would delete it wrongly.
TEST_F(EditorTest, ExitWithoutSavingLeavesTheCreatedFileWhenItIsNoLongerTheEmptyOneItMade) {
  const std::vector<std::uint8_t> other = {'d', 'o', 'o', 'r'};
  const struct {
    const char* name;
    std::function<void(const std::string&)> meanwhile;
    std::vector<std::uint8_t> left;  // what the name holds afterwards
  } cases[] = {
      {"written into", [&](const std::string& path) { WriteBytes(files_, path, other); }, other},
      {"replaced by a rename",
       [&](const std::string& path) {
         WriteBytes(files_, path + ".new", {});
         // ASSERT_EQ returns from the lambda only, so the test itself would continue after a
         // failure here.
         ASSERT_EQ(files_.Rename(path + ".new", path), 0);
       },
       {}},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left, since the create dialogue appears only when the file is
    // missing.
    ASSERT_TRUE(!PathExists(files_, ConfigPath()) || files_.Remove(ConfigPath()) == 0);
    keys_.Type("y").Check([&] { c.meanwhile(ConfigPath()); });
    QuitWithoutSaving();
    EXPECT_EQ(Run().exit_code, 0) << c.name;
    ASSERT_TRUE(PathExists(files_, ConfigPath())) << c.name;
    EXPECT_EQ(ReadBytes(files_, ConfigPath()), c.left) << c.name;
  }
}

// Declining differs from the normal way out: the screen ends up blank, and the DOS line found at
// the start is not put back.
TEST_F(EditorTest, CreateDialogueNEndsAtOnceWithCodeZeroAndTheScreenCleared) {
  screen_.WriteText(1, 1, "C:\\BBS>kvotcfg", 0x07);
  screen_.SetCursor(2, 1);
  keys_.Type("n");
  const EditorOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_FALSE(PathExists(files_, ConfigPath()));
  for (int row = 1; row <= 25; ++row) ExpectRow(screen_, row, std::string(80, ' '));
}

TEST_F(EditorTest, TheWayOutPutsBackTheScreenAndCursorFoundAtStart) {
  WriteConfig(ConfigRecord::NewConfiguration());
  screen_.WriteText(3, 1, "C:\\BBS>kvotcfg", 0x07);
  screen_.SetCursor(4, 1);
  const Screen::Snapshot at_start = screen_.Save();
  keys_.Press(kRight).Press(kRight);  // some moving about first
  QuitWithoutSaving();
  Run();
  // The comparison covers the cells only, so the cursor's position and shape are checked
  // separately.
  EXPECT_TRUE(screen_.Save().cells == at_start.cells);
  EXPECT_EQ(screen_.cursor_row(), 4);
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_EQ(screen_.cursor_shape(), CursorShape::kNormal);
}

}  // namespace
}  // namespace kvot::testing
