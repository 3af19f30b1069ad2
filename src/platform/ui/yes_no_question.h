// A question answered with Y or N in place on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/key_source.h"
#include "platform/screen.h"

namespace kvot {

// Writes `prompt`, " [", the default answer ("Y" or "N") and "] " at (row, column) and waits
// with the cursor on the answer: Y or N (either case) answer, Enter and Esc take the default,
// other keys beep.  The answer given is shown in the brackets.  True for yes.
bool AskYesNo(Screen& screen, KeySource& keys, int row, int column, std::string_view prompt,
              bool default_yes, std::uint8_t attribute);

}  // namespace kvot
