// Keys as the programs see them, and the one interface they are read through: the terminal in
// the programs, a scripted sequence in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace kvot {

enum class KeyName : std::uint8_t {
  kCharacter,  // a character key; Key::character holds its CP437 byte
  kEnter,
  kEscape,
  kBackspace,
  kTab,
  kShiftTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
};

struct Key {
  KeyName name = KeyName::kCharacter;
  std::uint8_t character = 0;  // CP437; 0 unless name is kCharacter

  static constexpr Key Character(std::uint8_t c) { return Key{KeyName::kCharacter, c}; }
  static constexpr Key Named(KeyName name) { return Key{name, 0}; }
  bool is_character() const { return name == KeyName::kCharacter; }
  // A character that can be typed into a field (not a control character).
  bool is_printable() const { return name == KeyName::kCharacter && character >= 0x20; }
  bool operator==(const Key&) const = default;
};

// A readable name for messages: "Enter", "Up", "'a'", "0x01".
std::string DescribeKey(const Key& key);

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key.
  virtual Key ReadKey() = 0;
};

// The key script of a test ran out while the program still waited for a key.
class KeyScriptEnded : public std::runtime_error {
 public:
  KeyScriptEnded() : std::runtime_error("the key script ended while a key was awaited") {}
};

// Keys given in advance, with checks in between: a check runs when the program asks for the
// key after it, so it sees the screen as the program left it before waiting.  Reading past the
// end throws KeyScriptEnded.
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

}  // namespace kvot
