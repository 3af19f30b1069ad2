// The defaults screen, the mandatory-voting flags and the old-question format.
#include "config_editor/default_screens.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor_fixture.h"
#include "platform/text_format.h"

namespace kvot::testing {
namespace {

// Ctrl-Y is character 25, as Y is the 25th letter. In a text field it clears the whole entry.
constexpr Key kControlY = Key::Character(0x19);

// Tests of the defaults screen and the two screens below it. Keys and checks are queued first and
// nothing happens until Run plays them in order, so each Check sees the screen as it is after the
// keys queued before it. SaveAndQuit only queues keys too, so ReadConfig is of use only after Run.
class DefaultsTest : public EditorTest {
 protected:
  void OpenDefaults() { OpenBarItem(3); }
  // From the first item of the defaults screen to the item on `row`, chosen.
  void ChooseRow(int row) {
    // Rows count from 1 and the bar must be on the first item: row 5 takes four steps down, then
    // Enter.
    for (int i = 1; i < row; ++i) keys_.Press(kDown);
    keys_.Press(kEnter);
  }
  void ExpectDefaultsWindowOpen() {
    // The title starts at column 30, after the corner at column 2 and 27 border characters. The
    // corner is checked as well, since it is the cell that changes when the window closes.
    ExpectText(screen_, 6, 30, "Path Configuration");
    EXPECT_EQ(screen_.At(6, 2).character, 0xD5);
  }
};

TEST_F(DefaultsTest, ScreenLabelsValuesAndTheSpaceBarChoosingSysopsName) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  record.Set(ConfigRecord::kBbsName, "THE BOARD");
  // With a file in place the editor loads it instead of asking whether to create one, so the
  // script needs no "y" first.
  WriteConfig(record);
  OpenDefaults();
  keys_.Check([&] {
    ExpectText(screen_, 6, 2,
               "\xD5" + Repeat(0xCD, 27) + "Path Configuration" + Repeat(0xCD, 28) + "\xB8");
    ExpectText(screen_, 16, 2, "\xD4" + Repeat(0xCD, 73) + "\xBE");
    const char* labels[] = {"Sysop's Name",
                            "BBS Name",
                            "Co-Sysop Name",
                            "Node Number",
                            "Inactivity Timeout",
                            "New Question Security Level",
                            "Set Mandatory Flags",
                            "Days to Run Questions",
                            "Old Question Save Format "};
    // Apart from the board's name these are the values of a new configuration, such as node 1 and
    // a timeout of 5. Items that open another screen show a centred marker instead of a value.
    const std::string values[] = {"",
                                  "THE BOARD",
                                  "",
                                  "1",
                                  "5",
                                  "0",
                                  CenterText("<SUB-MENU>", 40),
                                  "0",
                                  CenterText("<SUB-MENU>", 40)};
    for (int row = 0; row < 9; ++row) {
      // Each item has a label 30 columns wide from column 3 and a value 40 columns wide from
      // column 34. Comparing the padded text also proves that the rest of the value column is
      // blank.
      ExpectText(screen_, 7 + row, 3, CenterText(labels[row], 30));
      ExpectText(screen_, 7 + row, 34, PadRightWith(values[row], ' ', 40));
      ExpectAttributes(screen_, 7 + row, 34, 73, 0x1F);
    }
    // 0x79 marks the current item. The other labels come in two colours: 0x1B down to "Set
    // Mandatory Flags", 0x1F for the last two.
    ExpectAttributes(screen_, 7, 3, 32, 0x79);
    for (int row = 8; row <= 13; ++row) EXPECT_EQ(screen_.At(row, 3).attribute, 0x1B) << row;
    for (int row = 14; row <= 15; ++row) EXPECT_EQ(screen_.At(row, 3).attribute, 0x1F) << row;
    ExpectRow(screen_, 24, CenterText("Name of Sysop", 80));
  });
  keys_.Press(kDown).Press(kDown).Check([&] {
    ExpectRow(screen_, 24,
              CenterText("Name of Co-Sysop: If left blank, then this function is disabled.", 80));
    ExpectRow(
        screen_, 25,
        CenterText("If a name is entered, then that user is given access to Sysop functions.", 80));
  });
  // The bar is on "Co-Sysop Name" at this point, so the cursor on row 7 shows that the space bar
  // went back to the first item and opened its field.
  keys_.Type(" ").Check([&] {
    ExpectAttributes(screen_, 7, 34, 68, 0x30);  // 35 columns: no extra cursor column
    ExpectAttributes(screen_, 7, 69, 73, 0x1F);
    EXPECT_EQ(screen_.cursor_row(), 7);
  });
  // Typed in lower case, stored and shown in upper case.
  keys_.Type("sysop").Press(kEnter).Check(
      [&] { ExpectText(screen_, 7, 34, PadRightWith("SYSOP", ' ', 40)); });
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().SysopName(), "SYSOP");
}

TEST_F(DefaultsTest, NumberFieldsRefuseValuesOutsideTheirLimitsWithABeep) {
  WriteConfig(ConfigRecord::NewConfiguration());
  OpenDefaults();
  // Inactivity Timeout: 1 is refused, the editor stays open, 9 is taken.
  ChooseRow(5);
  // A refused value stays in the open field, with the cursor visible, so that the user can correct
  // it.
  keys_.Type("1").Press(kEnter).Check([&] {
    EXPECT_EQ(screen_.beep_count(), 1);
    ExpectText(screen_, 11, 34, "1 ");
    ExpectAttributes(screen_, 11, 34, 35, 0x30);
    EXPECT_EQ(screen_.cursor_row(), 11);
    EXPECT_NE(screen_.cursor_shape(), CursorShape::kHidden);
  });
  // Backspace takes away the refused 1; without it the entry would be 19.
  keys_.Press(kBackspace).Type("9").Press(kEnter).Check([&] {
    ExpectText(screen_, 11, 34, PadRightWith("9", ' ', 40));
  });
  // Days to Run Questions: 366 is refused, Esc keeps the old value.
  keys_.Press(kDown).Press(kDown).Press(kDown).Press(kEnter);
  // The beep count runs on through the whole session, so the second refusal makes it 2.
  keys_.Type("366").Press(kEnter).Check([&] { EXPECT_EQ(screen_.beep_count(), 2); });
  keys_.Press(kEscape).Check([&] { ExpectText(screen_, 14, 34, PadRightWith("0", ' ', 40)); });
  // Node Number 256 is refused, 255 taken; New Question Security Level takes 65535.
  keys_.Press(kUp).Press(kUp).Press(kUp).Press(kUp).Press(kEnter);
  // Backspace turns the refused 256 into 25, and the 5 makes it 255.
  keys_.Type("256").Press(kEnter).Press(kBackspace).Type("5").Press(kEnter);
  keys_.Press(kDown).Press(kDown).Press(kEnter).Type("65535").Press(kEnter);
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  // One beep each for 1, 366 and 256; the values that were taken made no sound.
  EXPECT_EQ(screen_.beep_count(), 3);
  const ConfigRecord saved = ReadConfig();
  EXPECT_EQ(saved.InactivityTimeout(), 9);
  EXPECT_EQ(saved.DaysToRun(), 0);
  EXPECT_EQ(saved.NodeNumber(), 255);
  EXPECT_EQ(saved.NewQuestionSecurity(), 65535);
}

TEST_F(DefaultsTest, FlagsScreenShowsAndStoresFlagTexts) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  // 5 sets bits 0 and 2, and 128 sets bit 7. Bit 0 is the leftmost character, which gives the
  // first and last texts expected below.
  record.SetMandatoryFlags(0, 5);
  record.SetMandatoryFlags(3, 128);
  WriteConfig(record);
  OpenDefaults();
  ChooseRow(7);
  keys_.Check([&] {
    ExpectText(screen_, 8, 10,
               "\xD5" + Repeat(0xCD, 18) + "Mandatory Voting Flags" + Repeat(0xCD, 19) + "\xB8");
    const char* texts[] = {"X-X-----", "--------", "--------", "-------X"};
    for (int set = 0; set < 4; ++set) {
      const std::string label = std::string(1, "ABCD"[set]) + " Flags";
      ExpectText(screen_, 9 + set, 11, CenterText(label, 20));
      ExpectText(screen_, 9 + set, 37, PadRightWith(texts[set], ' ', 20));
      ExpectAttributes(screen_, 9 + set, 37, 56, 0x1F);
    }
    ExpectRow(screen_, 24, CenterText("Modify A flags for mandatory voting.", 80));
  });
  // The space bar chooses "A Flags"; each x becomes X while typed.
  keys_.Type(" ").Check([&] { ExpectAttributes(screen_, 9, 37, 44, 0x30); });
  // Typing replaces characters from the left: two x over X-X----- give XXX-----, with the third
  // flag still the old one.
  keys_.Type("xx").Check([&] { ExpectText(screen_, 9, 37, "XXX-----"); });
  // The six dashes fill places 3 to 8, leaving bits 0 and 1 set, which is the 3 expected in the
  // saved record.
  keys_.Type("------").Press(kEnter).Check([&] { ExpectText(screen_, 9, 37, "XX------"); });
  // Esc returns to the defaults screen, which stays open; a second Esc closes it.
  keys_.Press(kEscape).Check([&] {
    ExpectDefaultsWindowOpen();
    // On the defaults screen this cell belongs to the value of "Co-Sysop Name", which is empty in
    // this record, so a blank shows that nothing of the flags window remains.
    EXPECT_EQ(screen_.At(9, 37).character, ' ') << "the flags window is closed";
  });
  // The background pattern is back where the window's corner was.
  keys_.Press(kEscape).Check([&] { EXPECT_EQ(screen_.At(6, 2).character, 0xB1); });
  SaveAndQuit();
  Run();
  const ConfigRecord saved = ReadConfig();
  EXPECT_EQ(saved.MandatoryFlags(0), 3);
  // Set D was shown but not edited and must come back as it was.
  EXPECT_EQ(saved.MandatoryFlags(3), 128);
}

TEST_F(DefaultsTest, OldQuestionFormatCyclesWithOnlyItsFieldEnabled) {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  // Both paths are filled although the format starts at 0, so that each can be seen to appear with
  // its own format and to stay hidden with the others.
  record.Set(ConfigRecord::kJamPath, "C:\\JAM\\VOTES");
  record.Set(ConfigRecord::kFidoPath, "C:\\FIDO\\");
  WriteConfig(record);
  OpenDefaults();
  ChooseRow(9);
  const struct {
    const char* name;
    int enabled_row;  // screen row of the one enabled field, 0 for none
    const char* value;
  } formats[] = {{"None", 0, ""},
                 {"Hudson Message Base", 11, "0"},
                 {"JAM", 12, "C:\\JAM\\VOTES"},
                 {"Fido *.MSG", 13, "C:\\FIDO\\"},
                 {"None", 0, ""}};
  const char* labels[] = {"Hudson Area # ", "JAM Area Path", "Fido Message Path"};
  for (int step = 0; step < 5; ++step) {
    // step is captured by value because the check runs later, inside Run, when the loop has ended
    // and its variable is gone. The tables may be captured by reference, as they live until the
    // end of the test.
    keys_.Check([&, step] {
      SCOPED_TRACE(formats[step].name);
      ExpectText(screen_, 9, 37, PadRightWith(formats[step].name, ' ', 30));
      ExpectText(screen_, 9, 11, CenterText("Save Message Format", 20));
      ExpectText(screen_, 10, 11, std::string(20, ' '));
      for (int row = 11; row <= 13; ++row) {
        ExpectText(screen_, row, 11, CenterText(labels[row - 11], 20));
        // For "None" the enabled row is 0, which matches none of the rows 11 to 13, so all three
        // are dimmed and blank.
        const bool enabled = row == formats[step].enabled_row;
        ExpectAttributes(screen_, row, 11, 30, enabled ? 0x1F : 0x13);
        ExpectText(screen_, row, 35, PadRightWith(enabled ? formats[step].value : "", ' ', 35));
      }
      ExpectAttributes(screen_, 9, 11, 30, 0x79);
    });
    // With the format at 0 the bar cannot leave "Save Message Format".
    if (step == 0)
      keys_.Press(kDown).Press(kUp).Check([&] { ExpectAttributes(screen_, 9, 11, 30, 0x79); });
    // Four presses lead through the five states listed, ending on "None" again; the next Enter
    // then starts the cycle anew at format 1.
    if (step < 4) keys_.Press(kEnter);
  }
  // Format 1: the Hudson board of a new configuration is 0 and must become 1..200.
  keys_.Press(kEnter).Press(kDown).Check([&] {
    ExpectAttributes(screen_, 11, 11, 30, 0x79);
    ExpectRow(screen_, 24,
              CenterText("Number of Hudson Message Base board to post old question in.", 80));
  });
  // The 0 is refused with a beep and stays in the field, so it must be removed before 42 is typed.
  keys_.Press(kEnter).Type("0").Press(kEnter).Check([&] { EXPECT_EQ(screen_.beep_count(), 1); });
  keys_.Press(kBackspace).Type("42").Press(kEnter);
  // Esc returns to the defaults screen; a second Esc closes it.
  keys_.Press(kEscape).Check([&] { ExpectDefaultsWindowOpen(); });
  keys_.Press(kEscape);
  SaveAndQuit();
  Run();
  const ConfigRecord saved = ReadConfig();
  EXPECT_EQ(saved.OldQuestionFormat(), 1);
  EXPECT_EQ(saved.HudsonBoard(), 42);
  EXPECT_EQ(saved.JamPath(), "C:\\JAM\\VOTES") << "kept while not shown";
  EXPECT_EQ(saved.FidoPath(), "C:\\FIDO\\");
}

TEST_F(DefaultsTest, FidoPathIsCheckedAgainstItsValueFromWhenTheScreenOpened) {
  // Maps drive C: to a directory of the test, where only C:\FIDO exists. It has to stay in force
  // until Run has returned, because the paths are checked while the keys are played.
  ScopedEnvironment drives("KVOT_DRIVES", "C=" + Path("c"));
  MakeDirectories(files_, Path("c"));
  MakeDirectories(files_, Path("c/fido"));
  ConfigRecord record = ConfigRecord::NewConfiguration();
  // With format 3 already in the file, the Fido field is the only one enabled and one step down
  // reaches it.
  record.SetOldQuestionFormat(3);
  record.Set(ConfigRecord::kFidoPath, "C:\\OLDFIDO\\");
  WriteConfig(record);
  OpenDefaults();
  ChooseRow(9);
  // An existing directory is accepted, put in upper case and given its closing backslash.
  keys_.Press(kDown).Press(kEnter).Type("c:\\fido").Press(kEnter).Check([&] {
    ExpectText(screen_, 13, 35, PadRightWith("C:\\FIDO\\", ' ', 35));
  });
  keys_.Press(kEnter).Type("c:\\missing").Press(kEnter).Check([&] {
    ExpectText(screen_, 11, 25, "\xD5");  // the "Error" window
  });
  // Answering "n" brings back C:\OLDFIDO\, the value from when the screen opened, and not
  // C:\FIDO\, which was accepted a moment before.
  keys_.Type("n").Check(
      [&] { ExpectText(screen_, 13, 35, PadRightWith("C:\\OLDFIDO\\", ' ', 35)); });
  // The first Esc leaves the format screen, the second the defaults screen.
  keys_.Press(kEscape).Press(kEscape);
  SaveAndQuit();
  Run();
  EXPECT_EQ(ReadConfig().FidoPath(), "C:\\OLDFIDO\\");
}

TEST_F(DefaultsTest, CoSysopEnabledIsRecomputedWhenTheScreenCloses) {
  // The name alone decides the flag: 1 if there is one, 0 if it is empty. The first two cases
  // start with a flag that contradicts the name, to show that the stored value is not simply kept.
  const struct {
    const char* name;
    const char* co_sysop;
    std::uint8_t enabled_in_file;
    bool clear_name;
    std::uint8_t expected;
  } cases[] = {
      {"a name with the flag clear, nothing edited", "BOB", 0, false, 1},
      {"no name with the flag set, nothing edited", "", 1, false, 0},
      {"the name cleared", "BOB", 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRecord record = ConfigRecord::NewConfiguration();
    record.Set(ConfigRecord::kCoSysopName, c.co_sysop);
    record.SetCoSysopEnabled(c.enabled_in_file);
    WriteConfig(record);
    OpenDefaults();
    if (c.clear_name) {
      ChooseRow(3);
      keys_.Press(kControlY).Press(kEnter);
    }
    // Closing the screen is what sets the flag; in the cases without an edit it is the only key
    // between opening and saving.
    keys_.Press(kEscape);
    SaveAndQuit();
    Run();
    EXPECT_EQ(ReadConfig().CoSysopEnabled(), c.expected);
  }
}

TEST(OldQuestionFormatNameTest, Names) {
  EXPECT_EQ(OldQuestionFormatName(0), "None");
  EXPECT_EQ(OldQuestionFormatName(1), "Hudson Message Base");
  EXPECT_EQ(OldQuestionFormatName(2), "JAM");
  EXPECT_EQ(OldQuestionFormatName(3), "Fido *.MSG");
  // A format outside 0 to 3 keeps its number in the text.
  EXPECT_EQ(OldQuestionFormatName(9), "Unknown (9)");
}

}  // namespace
}  // namespace kvot::testing
