// The "Misc" commands: a shell from inside the editor, and the program information window.
#pragma once

#include "config_editor/editor_state.h"
#include "platform/screen.h"
#include "platform/ui/menu.h"

namespace kvot {

// What the shell needs from the program around the editor: the terminal handed to an
// interactive command interpreter and taken back.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // Runs $COMSPEC, else $SHELL, else /bin/sh, with the terminal showing `screen` (the screen
  // the shell starts on) and returns when it ends; whether it could be started is not asked.
  virtual void RunCommandInterpreter(const Screen& screen) = 0;
};

// The line the shell's screen starts with.
inline constexpr const char* kShellBanner = "Type EXIT to return to The Votaris Configuration.";

// Puts the user's own screen back, runs the command interpreter, keeps what it left as the
// screen to put back at the end, and restores the editor's screen and the open menu levels.
void ShellToDos(Editor& editor, Menu& main_menu);

// The window with the program's title and version, until a key is pressed.
void ShowProgramInformation(Editor& editor);

}  // namespace kvot
