// The BBS software window, the paths screen and the directory check.
#include "config_editor/path_screens.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor_fixture.h"
#include "platform/text_format.h"

namespace kvot::testing {
namespace {

// Tests of the window one step right of "Misc". Open() merely queues keys, so the configuration
// can be written before or after it as long as that happens before Run().
class BbsSoftwareTest : public EditorTest {
 protected:
  void Open() { OpenBarItem(1); }
  // Takes the expected markers of the two items, which are in rows 7 and 8. Both marker texts are
  // 7 characters wide, filling columns 34 to 40, and keep the plain attribute even beside the
  // highlighted item.
  void ExpectMarkers(const char* row7, const char* row8) {
    ExpectText(screen_, 7, 34, row7);
    ExpectText(screen_, 8, 34, row8);
    ExpectAttributes(screen_, 7, 34, 8, 40, 0x1F);
  }
};

TEST_F(BbsSoftwareTest, WindowPickListAndMarkers) {
  WriteConfig(ConfigRecord::NewConfiguration());
  Open();
  keys_.Check([&] {
    ExpectText(screen_, 6, 6,
               "\xD5" + Repeat(0xCD, 11) + "BBS Software" + Repeat(0xCD, 11) + "\xB8");
    // Column 18 is the first letter of the title: the corner is in column 6 and eleven border
    // columns follow it. The frame attribute therefore ends at column 17.
    EXPECT_EQ(screen_.At(6, 18).attribute, 0x1B);
    ExpectAttributes(screen_, 6, 6, 17, 0x1F);
    ExpectText(screen_, 7, 7, PadRightWith(" Remote Access 1.11", ' ', 25));
    ExpectText(screen_, 8, 7, PadRightWith(" Remote Access 2.0 ", ' ', 25));
    ExpectAttributes(screen_, 7, 7, 31, 0x79);
    ExpectAttributes(screen_, 8, 7, 31, 0x1F);
    ExpectMarkers("< On  >", "< Off >");
    ExpectText(screen_, 9, 6, "\xD4");
  });
  keys_.Press(kDown).Press(kEnter).Check([&] {
    ExpectMarkers("< Off >", "< On  >");
    ExpectAttributes(screen_, 8, 7, 31, 0x79);  // the bar stays on the chosen item
  });
  // Enter on an item that is already chosen must not switch it off; the saved value of 2 at the
  // end confirms it.
  keys_.Press(kEnter).Press(kEscape).Check(
      [&] { EXPECT_EQ(screen_.At(7, 34).character, 0xB1) << "the window is closed"; });
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().BbsSoftware(), 2);
}

// Both names start with R, so the letter cannot tell them apart. It has to act on the item under
// the bar instead of jumping to the first match, and it works in either case, while "x" does
// nothing.
TEST_F(BbsSoftwareTest, TypingRChoosesTheHighlightedItem) {
  WriteConfig(ConfigRecord::NewConfiguration());
  Open();
  keys_.Press(kDown).Type("x").Check([&] { ExpectMarkers("< On  >", "< Off >"); });
  keys_.Type("r").Check([&] { ExpectMarkers("< Off >", "< On  >"); });
  keys_.Press(kUp).Type("R").Check([&] { ExpectMarkers("< On  >", "< Off >"); });
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().BbsSoftware(), 1);
}

TEST_F(BbsSoftwareTest, AnUnknownValueShowsNeitherSelectedAndStaysUntilChosen) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  // The list offers only 1 and 2. Opening the window and saving must write 7 back unchanged, not
  // replace it with the item the bar happens to rest on.
  record.SetBbsSoftware(7);
  WriteConfig(record);
  Open();
  keys_.Check([&] {
    ExpectMarkers("< Off >", "< Off >");
    ExpectAttributes(screen_, 7, 7, 31, 0x79);
  });
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().BbsSoftware(), 7);
}

// A DOS drive C: mapped to a directory holding "bbs" (in lower case, as copied from DOS).
class DirectoryTest : public EditorTest {
 protected:
  // The base class is built first, so Path() already works in this initialiser. "native" lies
  // outside the mapped directory and is reached by its host path, and Q: stays unmapped for the
  // cases that need a drive that is not there.
  DirectoryTest() : drives_("KVOT_DRIVES", "C=" + Path("c")) {
    MakeDirectories(files_, Path("c"));
    MakeDirectories(files_, Path("c/bbs"));
    MakeDirectories(files_, Path("native"));
  }
  // Held as a member so that the mapping covers the whole test body, including the calls made
  // inside Run().
  ScopedEnvironment drives_;
};

// The window as it waits for an answer, before a key is pressed. It spans columns 25 to 55: 1 + 12
// + 5 + 12 + 1 for corners, border and title.
void ExpectErrorWindow(const Screen& screen) {
  ExpectText(screen, 11, 25, "\xD5" + Repeat(0xCD, 12) + "Error" + Repeat(0xCD, 12) + "\xB8");
  ExpectText(screen, 12, 25, "\xB3" + CenterText("Directory Does Not Exist", 28) + " \xB3");
  ExpectText(screen, 13, 26, std::string(29, ' '));
  ExpectText(screen, 14, 26, "    Create it ?  [N] ");
  ExpectText(screen, 15, 25, "\xD4" + Repeat(0xCD, 29) + "\xBE");
  ExpectAttributes(screen, 11, 25, 15, 55, 0x70);
  ExpectAttributes(screen, 12, 56, 16, 57, 0x08);  // shadow
  ExpectAttributes(screen, 16, 27, 55, 0x08);
  EXPECT_EQ(screen.cursor_row(), 14);
  // The cursor rests on the default answer: the prompt starts in column 26 and its "N" is the 19th
  // character, hence column 44.
  EXPECT_EQ(screen.cursor_column(), 44);
}

// Calls CheckDirectory directly, without Run(). The new path is stored in the configuration first
// and the old value is passed along, so that the function can skip an unchanged path or put the
// old one back.
TEST_F(DirectoryTest, CheckDirectoryCases) {
  const std::string native = Path("native");
  // Cut by three characters and put after "C:\", this gives 3 + 47 = 50, the full length of the
  // field. No room is left for a separator, so the path is stored as typed, although the directory
  // is still created.
  const std::string fifty(50, 'A');
  const struct {
    const char* name;
    std::string path;
    std::string old;
    std::string answer;  // typed into the "Error" window; empty: no window expected
    std::string stored;
    std::string created;  // a directory that must exist afterwards
  } cases[] = {
      {"existing directory gets its backslash", "C:\\BBS", "", "", "C:\\BBS\\", ""},
      {"a final backslash is tested without it and kept", "C:\\BBS\\", "", "", "C:\\BBS\\", ""},
      {"three characters are tested unchanged", "C:\\", "", "", "C:\\", ""},
      {"two characters are not tested", "Q:", "", "", "Q:", ""},
      {"an empty path is not tested", "", "C:\\BBS\\", "", "", ""},
      {"the old value is not tested", "Q:\\GONE\\", "Q:\\GONE\\", "", "Q:\\GONE\\", ""},
      {"Y creates the directory", "C:\\MADE", "C:\\BBS\\", "y", "C:\\MADE\\", "c/MADE"},
      {"N puts the old value back", "C:\\NEW", "C:\\BBS\\", "n", "C:\\BBS\\", ""},
      {"Enter takes the default N", "C:\\NEW", "Q:\\GONE\\", "\r", "Q:\\GONE\\", ""},
      {"a native path gets a slash", native, "", "", native + "/", ""},
      {"a native missing directory is made", native + "/sub", "", "Y", native + "/sub/",
       "native/sub"},
      {"a full 50-character path gets no separator", "C:\\" + fifty.substr(3), "", "y",
       "C:\\" + fifty.substr(3), "c/" + fifty.substr(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor for each case, so no configuration value carries over.
    Editor editor(env_, screen_, keys_, shell_);
    editor.config.Set(ConfigRecord::kBbsPath, c.path);
    bool window_shown = false;
    // With no answer in the table nothing is queued, and window_shown can stay false only if the
    // function never waits for a key.
    if (!c.answer.empty()) {
      keys_.Check([&] {
        ExpectErrorWindow(screen_);
        window_shown = true;
      });
      keys_.Press(c.answer == "\r" ? kEnter
                                   : Key::Character(static_cast<std::uint8_t>(c.answer[0])));
    }
    // Taken after the script is queued but before the call, because queued checks do not run until
    // the function reads keys.
    const Screen::Snapshot before = screen_.Save();
    CheckDirectory(editor, ConfigRecord::kBbsPath, c.old);
    EXPECT_EQ(window_shown, !c.answer.empty());
    EXPECT_TRUE(keys_.empty());
    EXPECT_EQ(editor.config.BbsPath(), c.stored);
    if (!c.created.empty()) {
      EXPECT_TRUE(PathExists(files_, Path(c.created)));
    }
    EXPECT_TRUE(screen_.Save().cells == before.cells) << "the window is closed";
  }
  // Both cases that refuse "C:\NEW" come before this line, so it covers the typed N and the
  // default taken with Enter.
  EXPECT_FALSE(PathExists(files_, Path("c/NEW")));
}

// Creation makes a single level only, so a missing parent is an error, as is a drive without a
// mapping. Either way the user sees the reason and the old value returns.
TEST_F(DirectoryTest, AFailedCreationSaysWhyAndKeepsTheOldValue) {
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"C:\\NEW\\SUB", "Not created: parent missing"},
      {"Q:\\DIR", "Not created: drive unmapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Editor editor(env_, screen_, keys_, shell_);
    // A second field is filled in to show that restoring the path leaves the rest of the
    // configuration alone.
    editor.config.Set(ConfigRecord::kSysopName, "SYSOP");
    editor.config.Set(ConfigRecord::kBbsPath, c.path);
    // Beeps add up on the shared screen over both cases, so the count is compared with its value
    // before this one.
    const int beeps = screen_.beep_count();
    keys_.Type("y").Check([&] {
      ExpectText(screen_, 12, 26, CenterText("Directory Does Not Exist", 28));
      // The message reuses the open window. Each text is centred in 28 columns and padded to 29,
      // the full inner width, so nothing of the "Create it ?" prompt remains.
      ExpectText(screen_, 13, 26, PadRightWith(CenterText(c.reason, 28), ' ', 29));
      ExpectText(screen_, 14, 26, PadRightWith(CenterText("Press any key", 28), ' ', 29));
      ExpectAttributes(screen_, 11, 25, 15, 55, 0x70);
      EXPECT_EQ(screen_.beep_count(), beeps + 1);
    });
    keys_.Press(kEnter);
    CheckDirectory(editor, ConfigRecord::kBbsPath, "C:\\BBS\\");
    EXPECT_EQ(editor.config.BbsPath(), "C:\\BBS\\");
    EXPECT_EQ(editor.config.SysopName(), "SYSOP");
    EXPECT_TRUE(keys_.empty());
  }
  // The failed "C:\NEW\SUB" must not leave its parent behind either.
  EXPECT_FALSE(PathExists(files_, Path("c/NEW")));
}

TEST_F(DirectoryTest, PathsScreenTypedLowerCaseIsStoredUpperCaseWithItsBackslash) {
  WriteConfig(ConfigRecord::NewConfiguration());
  OpenBarItem(2);
  keys_.Check([&] {
    ExpectText(screen_, 6, 6,
               "\xD5" + Repeat(0xCD, 25) + "Path Configuration" + Repeat(0xCD, 26) + "\xB8");
    // The title has 18 of the 69 inner columns, which leaves 51: 25 before it and 26 after it. Its
    // first letter is therefore in column 6 + 1 + 25 = 32.
    EXPECT_EQ(screen_.At(6, 32).attribute, 0x1B);
    const char* labels[] = {
        "BBS Path",       "Line Path",     "User Files Path", "Hudson Message Base Path",
        "Data File Path", "Kvot Log Path", "ZTK Log Path"};
    for (int row = 0; row < 7; ++row) {
      // Centred in 20 columns, padded to the menu's 24; the longest label widens it.
      ExpectText(screen_, 7 + row, 7, PadRightWith(CenterText(labels[row], 20), ' ', 24));
      ExpectAttributes(screen_, 7 + row, 33, 72, 0x1F);
    }
    ExpectAttributes(screen_, 7, 7, 30, 0x79);
    ExpectAttributes(screen_, 8, 7, 30, 0x1F);
    ExpectRow(screen_, 24, CenterText("Path to main BBS files.", 80));
    ExpectRow(screen_, 25, std::string(80, ' '));
    // The window covers columns 6 to 76 and rows 6 to 14, so its shadow takes the next two
    // columns, starting one row lower.
    ExpectAttributes(screen_, 7, 77, 15, 78, 0x08);  // the window's shadow
  });
  keys_.Press(kDown).Check([&] {
    ExpectRow(screen_, 25,
              CenterText("(If running Multi-Node, this is required, otherwise leave blank.)", 80));
  });
  keys_.Press(kUp).Press(kEnter).Check([&] {
    ExpectAttributes(screen_, 7, 33, 72, 0x30);
    EXPECT_EQ(screen_.cursor_shape(), CursorShape::kInsert);
    EXPECT_EQ(screen_.cursor_column(), 33);
  });
  // Letters turn to upper case as they are typed. The backslash is added only after Enter, when
  // the directory has been found, even though its name on disk is in lower case.
  keys_.Type("c:\\bbs").Check([&] { ExpectText(screen_, 7, 33, "C:\\BBS "); });
  keys_.Press(kEnter).Check([&] {
    ExpectText(screen_, 7, 33, PadRightWith("C:\\BBS\\", ' ', 40));
    ExpectAttributes(screen_, 7, 33, 72, 0x1F);
    EXPECT_EQ(screen_.cursor_shape(), CursorShape::kHidden);
  });
  // The ZTK Log Path names a file and is never tested.
  keys_.Press(kUp).Press(kEnter).Type("c:\\nowhere\\ztk.log").Press(kEnter).Check([&] {
    // Up from the first item wraps to the seventh, in row 7 + 6 = 13. The missing C:\NOWHERE opens
    // no window, and no backslash is added.
    ExpectText(screen_, 13, 33, PadRightWith("C:\\NOWHERE\\ZTK.LOG", ' ', 40));
  });
  keys_.Press(kEscape).Check([&] {
    EXPECT_EQ(screen_.At(7, 33).character, 0xB1) << "the window is closed";
    // With the window gone, the help lines belong to the bar again, and the second one must be
    // blanked.
    ExpectRow(screen_, 24, CenterText("Program Paths", 80));
    ExpectRow(screen_, 25, std::string(80, ' '));
    ExpectAttributes(screen_, 25, 1, 80, 0x0E);
  });
  SaveAndQuit();
  Run();
  const ConfigRecord saved = ReadConfig();
  EXPECT_EQ(saved.BbsPath(), "C:\\BBS\\");
  EXPECT_EQ(saved.MaintLogPath(), "C:\\NOWHERE\\ZTK.LOG");
}

TEST_F(DirectoryTest, EachCheckComparesWithTheValueFromBeforeTheVisit) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  record.Set(ConfigRecord::kUserFilesPath, "C:\\GONE\\");
  WriteConfig(record);
  OpenBarItem(2);
  keys_.Press(kDown).Press(kDown);
  // First edit: an existing directory.  Second edit: the value from before, which is missing
  // but is not tested again.
  keys_.Press(kEnter).Type("c:\\bbs").Press(kEnter).Check(
      [&] { ExpectText(screen_, 9, 33, PadRightWith("C:\\BBS\\", ' ', 40)); });
  // The typed text replaces the old value instead of being added to it, and it equals the starting
  // value once in upper case.
  keys_.Press(kEnter).Type("c:\\gone\\").Press(kEnter).Check([&] {
    ExpectText(screen_, 9, 33, PadRightWith("C:\\GONE\\", ' ', 40));
    EXPECT_NE(screen_.At(11, 25).character, 0xD5) << "no Error window";
  });
  // A missing directory answered N goes back to the value from before the visit.
  keys_.Press(kEnter).Type("c:\\other").Press(kEnter).Check([&] { ExpectErrorWindow(screen_); });
  keys_.Type("n").Check([&] { ExpectText(screen_, 9, 33, PadRightWith("C:\\GONE\\", ' ', 40)); });
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().UserFilesPath(), "C:\\GONE\\");
}

TEST_F(DirectoryTest, OpeningALongValueCutsItToTheLimitEvenWithEsc) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  // 8 + 40 = 48 characters, which the record can hold but the 40-column input field cannot.
  const std::string long_path = "C:\\LOGS\\" + std::string(40, 'L');
  record.Set(ConfigRecord::kMaintLogPath, long_path);
  WriteConfig(record);
  OpenBarItem(2);
  // Up wraps to the last item and Enter opens it. The first Esc leaves the field and the second
  // closes the window, so that SaveAndQuit() starts from the bar.
  keys_.Press(kUp).Press(kEnter).Press(kEscape).Press(kEscape);
  SaveAndQuit();
  Run();
  // Esc does not bring back the lost tail: "C:\LOGS\" and 32 of the 40 letters remain.
  EXPECT_EQ(ReadConfig().MaintLogPath(), long_path.substr(0, 40));
}

}  // namespace
}  // namespace kvot::testing
