// Keys given to a program under test in advance, with checks in between.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "platform/key_source.h"

namespace kvot::testing {

// The key script of a test ran out while the program still waited for a key.
class KeyScriptEnded : public std::runtime_error {
 public:
  KeyScriptEnded() : std::runtime_error("the key script ended while a key was awaited") {}
};

// A check runs when the program asks for the key after it, so it sees the screen as the program
// left it before waiting.  Reading past the end throws KeyScriptEnded.
class ScriptedKeySource final : public KeySource {
 public:
  ScriptedKeySource& Press(Key key);
  ScriptedKeySource& Press(KeyName name) { return Press(Key::Named(name)); }
  // Each byte of `text` as a character key.
  ScriptedKeySource& Type(std::string_view text);
  ScriptedKeySource& Check(std::function<void()> check);

  Key ReadKey() override;
  bool empty() const { return script_.empty(); }
  int keys_read() const { return keys_read_; }

 private:
  std::deque<std::variant<Key, std::function<void()>>> script_;
  int keys_read_ = 0;
};

}  // namespace kvot::testing
