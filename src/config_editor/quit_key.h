// Ctrl-C, the editor's way out from anywhere.
//
// After Ctrl-C every key read is Esc, until the main loop opens the quit menu: each Esc abandons
// the field being edited, answers an open question with its default, or leaves the screen, as
// the user's own Esc would, so every screen ends the way it always ends and the menu bar is
// reached with the configuration in memory as the user left it.
#pragma once

#include <cstdint>

#include "platform/key_source.h"

namespace kvot {

inline constexpr std::uint8_t kCtrlC = 0x03;

class QuitKeySource final : public KeySource {
 public:
  explicit QuitKeySource(KeySource& keys) : keys_(keys) {}

  Key ReadKey() override {
    if (!quitting_) {
      const Key key = keys_.ReadKey();
      if (key != Key::Character(kCtrlC)) return key;
      quitting_ = true;
    }
    return Key::Named(KeyName::kEscape);
  }

  // True from Ctrl-C until Answered.
  bool quitting() const { return quitting_; }
  // The quit menu is open (or the editor ends): keys are the user's again.
  void Answered() { quitting_ = false; }

 private:
  KeySource& keys_;
  bool quitting_ = false;
};

}  // namespace kvot
