// The one exit handler of a maintenance run: it turns the way the run ended into lines in the
// maintenance log (standard output before the log is known) and on the screen.  A complete run
// (exit code 0) writes nothing.  The exit code is never changed by the handler.
#pragma once

#include <cstdint>
#include <string>

#include "maintenance/run_context.h"
#include "maintenance/run_exit.h"

namespace kvot {

// The message of an exit code chosen by the run; any other code is its decimal number.
std::string ExitMessage(int code);
// A class prefix ("DOS ERROR : ", "I/O ERROR : ", ...) followed by the error's text.
std::string ErrorText(int number);
// Exactly four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t value);

// Runs once at the end of the run: the fixed lines of the way it ended, then, when the end names
// a file, a line of its own with the file and the reason.  They also go to standard error where
// the run prints failures (RunOptions::standard_error).  When the log can be neither
// appended to nor created, its lines go to standard error instead.
void ExitHandler(RunContext& run, const RunExit& end);

}  // namespace kvot
