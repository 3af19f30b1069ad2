/*
 * Runs the editor from the first saved screen to the last restored one. RunEditor creates the one
 * Editor object that all screens share, loads the configuration and enters RunMainLoop, which
 * sends each chosen key to its screen. A normal end goes through QuitMenu, which sets
 * editor.quit_requested for the loop to see. An EditorExit thrown on the way skips the rest of the
 * loop and is turned into an exit code and message by RunEditor.
 */
#include "config_editor/editor_shell.h"

#include "config_editor/configuration_file.h"
#include "config_editor/default_screens.h"
#include "config_editor/path_screens.h"
#include "config_editor/screen_conventions.h"
#include "platform/text_format.h"
#include "platform/ui/whole_screen.h"

namespace kvot {
namespace {

constexpr std::uint8_t kClearAttr = 0x07;
constexpr std::uint8_t kBackgroundCharacter = 0xB1;
constexpr std::uint8_t kBackgroundAttr = 0x71;

// BuildMainMenu attaches these keys to the items and RunMainLoop switches on them, so a new item
// needs both. kMisc has no case there, as that item only carries the pull-down.
enum MainMenuKey : std::uint32_t {
  kProgramInformation = 1,
  kDosShell = 3,
  kPaths = 200,
  kBbsSoftware = 300,
  kDefaults = 400,
  kMisc = 800,
  kQuit = 999,
};

// These belong to the separate menu that QuitMenu builds and are handled there; they do not reach
// the switch in RunMainLoop.
enum QuitMenuKey : std::uint32_t {
  kDontQuit = 990,
  kExitWithoutSaving = 991,
  kSaveAndExit = 992,
};

// Returns only after QuitMenu has set quit_requested; an exception leaves it without running the
// clean-up at the bottom, and RunEditor then takes care of the screen.
void RunMainLoop(Editor& editor) {
  Screen& screen = editor.screen;
  Menu menu(screen, editor.keys, kEditorMenuColors);
  BuildMainMenu(menu);
  // The background window (rows 4 to 25, no frame) is not cleared; only rows 4 to 23 get the
  // shade, rows 24 and 25 are the help rows.
  screen.Fill(4, 1, 23, Screen::kColumns, kBackgroundCharacter, kBackgroundAttr);

  // The flag is tested only at the top of the loop, so a screen that is running finishes before
  // the editor ends.
  editor.quit_requested = false;
  while (!editor.quit_requested) {
    const Menu::Choice choice = menu.Choose();
    if (choice.command == MenuCommand::kChoose) {
      switch (choice.key) {
        case kProgramInformation:
          ShowProgramInformation(editor);
          break;
        case kDosShell:
          ShellToDos(editor, menu);
          break;
        case kPaths:
          EditPaths(editor);
          break;
        case kBbsSoftware:
          ChooseBbsSoftware(editor);
          break;
        case kDefaults:
          EditDefaults(editor);
          // The flag follows from the name, so it is worked out again after each visit to the
          // defaults, whether or not the name changed: an empty name gives 0, any other 1. Without
          // this step a name entered or cleared there would leave the old flag in the record.
          editor.config.SetCoSysopEnabled(editor.config.CoSysopName().empty() ? 0 : 1);
          break;
        case kQuit:
          QuitMenu(editor);
          break;
        default:
          break;
      }
    } else if (choice.command == MenuCommand::kLeave) {
      // Leaving the bar asks the same question as "Quit". Commands other than these two have no
      // effect, and the loop waits for the next choice.
      QuitMenu(editor);
    }
  }

  // The way out.
  screen.SetCursorShape(CursorShape::kNormal);
  // The menu is erased while its screen is still up; then the display is cleared and the user's
  // screen put back. After a visit to the shell, start_screen holds what the shell left, not the
  // screen from the start.
  menu.Erase();
  screen.Clear(kClearAttr);
  RestoreWholeScreen(screen, &editor.start_screen);
}

}  // namespace

// Only describes the menu; nothing is chosen until the caller runs Choose. Items on the bar and in
// the pull-down report to the same switch in RunMainLoop, so their keys must differ across both
// levels.
void BuildMainMenu(Menu& menu) {
  MenuLevel& bar = menu.AddMainLevel(MenuLevelOptions{.orientation = MenuOrientation::kHorizontal,
                                                      .left = 1,
                                                      .top = 1,
                                                      .width = 80,
                                                      .frame = kDoubleSingleFrame,
                                                      .title = "The Votaris Configuration 1.10",
                                                      .help_row = kHelpRow,
                                                      .shadow = true});
  bar.AddItem({.label = "Misc",
               .display_position = 5,
               .key = kMisc,
               .help = HelpText("Dos Shell, Program Information")});
  // The pull-down's top corners are T-pieces joining the bar's bottom border.
  MenuLevel& misc = bar.AddSubmenu(MenuLevelOptions{.orientation = MenuOrientation::kVertical,
                                                    .left = 3,
                                                    .top = 3,
                                                    .frame = FrameChars{.top_left = 0xD1,
                                                                        .top_right = 0xD1,
                                                                        .bottom_left = 0xD4,
                                                                        .bottom_right = 0xBE,
                                                                        .horizontal = 0xCD,
                                                                        .vertical = 0xB3},
                                                    .help_row = kHelpRow,
                                                    .shadow = true});
  misc.AddItem({.label = "Shell to Dos",
                .display_position = 1,
                .key = kDosShell,
                .help = HelpText("Shell to Dos")});
  misc.AddItem({.label = "About",
                .display_position = 2,
                .key = kProgramInformation,
                .help = HelpText("Program Information")});
  bar.AddItem({.label = "BBS Software",
               .display_position = 18,
               .key = kBbsSoftware,
               .help = HelpText("BBS Software")});
  bar.AddItem(
      {.label = "Paths", .display_position = 40, .key = kPaths, .help = HelpText("Program Paths")});
  bar.AddItem({.label = "Defaults",
               .display_position = 55,
               .key = kDefaults,
               .help = HelpText("Defaults for voting and mandatory voting.")});
  bar.AddItem({.label = "Quit",
               .display_position = 70,
               .key = kQuit,
               .help = HelpText("Quit Configuration, With or Without Save")});
}

// Reached from the "Quit" item and from leaving the bar. It builds a menu of its own, so the main
// menu and its open levels are not changed and the main loop can go on if the user stays.
void QuitMenu(Editor& editor) {
  editor.keys.Answered();  // a Ctrl-C has led here
  Screen& screen = editor.screen;
  Menu menu(screen, editor.keys, kEditorMenuColors);
  MenuLevel& level = menu.AddMainLevel(MenuLevelOptions{.orientation = MenuOrientation::kVertical,
                                                        .left = 20,
                                                        .top = 10,
                                                        .width = 40,
                                                        .height = 5,
                                                        .frame = kDoubleSingleFrame,
                                                        .help_row = kHelpRow,
                                                        .explode = true,
                                                        .explode_delay_ms = kExplodeDelayMs,
                                                        .sleeper = &editor.env.sleeper,
                                                        .shadow = true});
  level.AddItem({.label = CenterText("Don't Quit, Return to program", 40),
                 .display_position = 1,
                 .hot_key_position = 1,
                 .key = kDontQuit,
                 .help = HelpText("Don't quit program, return to main menu.")});
  level.AddItem({.label = CenterText("Exit Without Saving", 40),
                 .display_position = 2,
                 .hot_key_position = 1,
                 .key = kExitWithoutSaving,
                 .help = HelpText("Quit without saving configuration file.")});
  level.AddItem({.label = CenterText("Save Configuration File and Exit", 40),
                 .display_position = 3,
                 .hot_key_position = 1,
                 .key = kSaveAndExit,
                 .help = HelpText("Save configuration file and exit.")});

  screen.SetCursorShape(CursorShape::kHidden);
  // One choice ends the menu: the key returned is always the highlighted item's.  Left and
  // Right close it as Esc does.
  const Menu::Choice choice = menu.Choose();
  // The menu is gone before the choice is carried out, so saving or closing does not run with it
  // still on the screen.
  menu.Erase();
  // "Don't Quit" and any command other than kChoose leave quit_requested as it was, which is false
  // while the main loop runs, so the editor carries on.
  if (choice.command == MenuCommand::kChoose) {
    switch (choice.key) {
      case kExitWithoutSaving:
        CloseWithoutSaving(editor);
        editor.quit_requested = true;
        break;
      case kSaveAndExit:
        // The flag is set only after the save has returned. An EditorExit thrown by the save would
        // go straight to RunEditor, which ends the editor without needing the flag.
        SaveConfiguration(editor);
        editor.quit_requested = true;
        break;
      default:
        break;
    }
  }
  screen.SetCursorShape(CursorShape::kNormal);
}

EditorOutcome RunEditor(Env& env, Screen& screen, KeySource& keys, ShellHost& shell,
                        const std::vector<std::string>& arguments) {
  Editor editor(env, screen, keys, shell);
  editor.config_path = ConfigFilePath(arguments);
  // Saved before the screen is cleared; the other way round, a blank screen would be put back at
  // the end.
  editor.start_screen = SaveWholeScreen(screen);
  screen.Clear(kClearAttr);
  // Loading is inside the block as well, so an EditorExit from it is handled like one from the
  // main loop. Exceptions of other types go on to the caller.
  try {
    LoadConfiguration(editor);
    screen.SetCursorShape(CursorShape::kHidden);
    RunMainLoop(editor);
    // Reached after RunMainLoop has already put the user's screen back; the default outcome is
    // exit code 0 with no message.
    return EditorOutcome{};
  } catch (const EditorExit& exit) {
    // The thrower decides whether the user's screen comes back. When restore_screen() is false,
    // the display stays as it was at the throw, and only the code and message are passed on.
    if (exit.restore_screen()) {
      screen.SetCursorShape(CursorShape::kNormal);
      screen.Clear(kClearAttr);
      RestoreWholeScreen(screen, &editor.start_screen);
    }
    return EditorOutcome{exit.code(), exit.message()};
  }
}

}  // namespace kvot
