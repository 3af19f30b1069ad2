// kvotcfg's frame: start-up, the menu bar with its "Misc" pull-down, the main loop, the quit
// menu and the way out.
//
//   1. Save the user's screen, clear it, load (or create) the configuration.
//   2. Draw the bar and the background (B1h in 0x71 on rows 4 to 23) and run the main loop:
//      each chosen item runs its screen on the configuration in memory; Esc on the bar, like
//      "Quit", opens the quit menu.
//   3. "Exit Without Saving" or "Save Configuration File and Exit" end the loop; the menu is
//      closed and the user's screen put back.
#pragma once

#include <string>
#include <vector>

#include "config_editor/dos_shell.h"
#include "config_editor/editor_state.h"
#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/ui/menu.h"

namespace kvot {

struct EditorOutcome {
  int exit_code = 0;
  std::string message;  // for the user once the terminal is given back; empty for none
};

// Runs the editor on `screen` with keys from `keys`, on the files of `env`.  `arguments`
// excludes the program name; the first one, when there is one, is the configuration file.
EditorOutcome RunEditor(Env& env, Screen& screen, KeySource& keys, ShellHost& shell,
                        const std::vector<std::string>& arguments);

// The bar and its pull-down, as the main loop uses them (keys: 800 "Misc", 3 "Shell to Dos",
// 1 "About", 300 "BBS Software", 200 "Paths", 400 "Defaults", 999 "Quit").
void BuildMainMenu(Menu& menu);

// The quit menu: "Don't Quit, Return to program", "Exit Without Saving", "Save Configuration
// File and Exit".  Sets editor.quit_requested for the last two.
void QuitMenu(Editor& editor);

}  // namespace kvot
