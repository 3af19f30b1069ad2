// Starting another program with the terminal: the editor's DOS shell.
#pragma once

#include <string>

namespace kvot {

// The command interpreter of an interactive shell: $COMSPEC when it is set and not empty, else
// $SHELL, else /bin/sh.
std::string CommandInterpreter();

// Runs `program` without arguments, with this process's terminal, environment and current
// directory, and waits for it to end.  Returns its exit status, or -1 when it could not be
// started.  While it runs, the interrupt and quit keys belong to it alone.
int RunInteractive(const std::string& program);

}  // namespace kvot
