// Keys as the programs see them, and the one interface they are read through: the terminal in
// the programs, a scripted sequence in tests (tests/scripted_key_source.h).
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace kvot
