/*
 * Lends the display to a command interpreter and takes it back, and shows a title window until a
 * key is pressed. ShellToDos juggles two saved screens: the editor's, held in a local for the
 * length of the call, and the user's, held in editor.start_screen, which RunMainLoop and RunEditor
 * put back at the end.
 */
#include "config_editor/dos_shell.h"

#include "config_editor/screen_conventions.h"
#include "platform/text_format.h"
#include "platform/ui/next_key.h"
#include "platform/ui/whole_screen.h"
#include "platform/window.h"

namespace kvot {
namespace {

constexpr std::uint8_t kShellAttr = 0x07;  // light grey on black
constexpr unsigned kInformationExplodeDelayMs = 15;

}  // namespace

void ShellToDos(Editor& editor, Menu& main_menu) {
  Screen& screen = editor.screen;
  screen.SetCursorShape(CursorShape::kNormal);
  // This has to come before start_screen is put back, which overwrites the display.
  SavedScreen editor_screen = SaveWholeScreen(screen);
  RestoreWholeScreen(screen, &editor.start_screen);

  screen.Clear(kShellAttr);
  screen.WriteText(1, 1, kShellBanner, kShellAttr);
  // The banner takes row 1, so the interpreter starts on the row below it.
  screen.SetCursor(2, 1);
  editor.shell.RunCommandInterpreter(screen);

  // What the shell left is what the user gets back when the editor ends.
  editor.start_screen = SaveWholeScreen(screen);
  screen.Clear(kShellAttr);
  RestoreWholeScreen(screen, &editor_screen);
  main_menu.Redraw();
}

void ShowProgramInformation(Editor& editor) {
  Screen& screen = editor.screen;
  screen.SetCursorShape(CursorShape::kHidden);
  Window window(screen, WindowOptions{.left = 15,
                                      .top = 6,
                                      .right = 66,
                                      .bottom = 20,
                                      .window_attr = 0x1A,
                                      .frame_attr = 0x1B,
                                      .title_attr = 0x1D,
                                      .shadow = true,
                                      .shadow_attr = kWindowShadowAttr,
                                      .explode = true,
                                      .explode_delay_ms = kInformationExplodeDelayMs,
                                      .sleeper = &editor.env.sleeper});
  window.Open();
  window.WriteInterior(2, 1, CenterText("The Votaris Configuration", 50), kScreenAttr);
  window.WriteInterior(4, 1, CenterText("Version 1.10", 50), kScreenAttr);
  window.WriteInterior(12, 1, CenterText("Press any key to continue", 50), kScreenAttr);
  // Waits for a key and drops it; it is not passed on to the menu.
  NextKey(screen, editor.keys);
  window.Close();
  screen.SetCursorShape(CursorShape::kNormal);
}

}  // namespace kvot
