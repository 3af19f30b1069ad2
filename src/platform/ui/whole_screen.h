// Saving and putting back the whole screen with the cursor position, as the editor keeps the
// screen it was started on and the screen it leaves for a shell.
#pragma once

#include <memory>

#include "platform/screen.h"

namespace kvot {

using SavedScreen = std::unique_ptr<Screen::Snapshot>;

// Copies every cell with its attribute, and the cursor's row and column, into a new buffer.
SavedScreen SaveWholeScreen(const Screen& screen);

// Writes the buffer back to the whole screen, puts the cursor at the recorded row and column
// (its shape stays as it is) and frees the buffer.  An empty buffer changes nothing.
void RestoreWholeScreen(Screen& screen, SavedScreen* buffer);

}  // namespace kvot
