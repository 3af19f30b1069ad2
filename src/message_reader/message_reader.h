// kvotmsg: a look into a Hudson, JAM or Fido *.MSG message base from the command line, through
// the same message layer that ztk posts with.
//
//   kvotmsg list hudson|jam|fido PATH [BOARD]         one line per message
//   kvotmsg read hudson|jam|fido PATH [BOARD] NUMBER  header and text of one message
//   kvotmsg to   hudson|jam|fido PATH [BOARD] NAME    messages addressed to NAME
//
// PATH is the Hudson directory, the JAM area's path and base name, or the *.MSG directory.
// BOARD (1-200) applies to Hudson only; without it every board is looked at.  Texts are CP437
// in the bases and shown as UTF-8.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kvot {

// Exit codes of kvotmsg.
inline constexpr int kReaderOk = 0;
inline constexpr int kReaderNotFound = 1;   // no such message, or nobody of that name
inline constexpr int kReaderUsage = 64;     // wrong arguments (EX_USAGE, as the other programs)
inline constexpr int kReaderBaseError = 3;  // the base is missing, damaged or unreadable

inline constexpr const char* kReaderUsageText =
    "Usage: kvotmsg list hudson|jam|fido PATH [BOARD]\n"
    "       kvotmsg read hudson|jam|fido PATH [BOARD] NUMBER\n"
    "       kvotmsg to   hudson|jam|fido PATH [BOARD] NAME\n";

// Runs one kvotmsg command on the files of `env`; `arguments` excludes the program name.  What
// it shows goes to `out`, errors to `err`.
int RunMessageReader(Env& env, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);

}  // namespace kvot
