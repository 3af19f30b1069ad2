// The kit's one way to wait for a key: the screen is shown first, so that the user sees what
// the program drew before it waits.
#pragma once

#include "platform/key_source.h"
#include "platform/screen.h"

namespace kvot {

inline Key NextKey(Screen& screen, KeySource& keys) {
  screen.Present();
  return keys.ReadKey();
}

}  // namespace kvot
