// Ctrl-Z and fg for the programs that draw on a terminal.
//
// A program that leaves the terminal's input as the shell set it (ztk) gets SIGTSTP from the
// terminal; one that reads every key itself (kvotcfg) sees Ctrl-Z as a key and stops on its own.
// Either way the terminal is given back first and the screen is drawn again after SIGCONT.
// When SIGTSTP was ignored at the start (a shell without job control), the program never stops,
// since nothing could continue it.
#pragma once

#include <string>

namespace kvot {

// For a program that stops by SIGTSTP: the handler writes `leave` (the bytes that give the
// terminal back: normal colours, cursor shown) to `fd` and then stops the program as SIGTSTP
// would.  Call once.
void InstallStopHandler(int fd, std::string leave);

// Stops the program's process group as Ctrl-Z on a terminal in its usual mode would, and
// returns once it is continued; false at once when the program cannot be stopped (no job
// control).
bool StopProcessGroup();

// Writes all of `bytes` to `fd` with async-signal-safe calls only, for a signal handler that
// gives the terminal back; stops quietly when the descriptor fails.
void WriteFromSignalHandler(int fd, const std::string& bytes);

// True once after each SIGCONT from InstallStopHandler on, so that the next drawing draws
// everything.
bool TakeContinued();

}  // namespace kvot
