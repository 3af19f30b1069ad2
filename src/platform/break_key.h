// The break key (Ctrl-C, SIGINT) of a batch program: the handler only sets a flag.  Waits
// (lock retries, message-base retries, the sleeper) read it and end early; the program decides
// between its passes what a break means.
#pragma once

namespace kvot {

// Installs the SIGINT handler.  Call it before anything else, so that a break in the first
// moments is not lost; it interrupts a sleep in progress.
void InstallBreakHandler();
// True once the break key was pressed (tests may set and clear it).
bool BreakRequested();
void SetBreakRequested(bool requested);

}  // namespace kvot
