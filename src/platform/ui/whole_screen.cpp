/*
 * Copies the screen to a heap buffer and later writes it back, using the buffer up.
 */
#include "platform/ui/whole_screen.h"

namespace kvot {

SavedScreen SaveWholeScreen(const Screen& screen) {
  return std::make_unique<Screen::Snapshot>(screen.Save());
}

void RestoreWholeScreen(Screen& screen, SavedScreen* buffer) {
  if (*buffer == nullptr) return;
  // Carried across Restore so that the present shape survives.
  const CursorShape shape = screen.cursor_shape();
  screen.Restore(**buffer);
  screen.SetCursorShape(shape);
  buffer->reset();
}

}  // namespace kvot
