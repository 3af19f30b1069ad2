#include "platform/key_source.h"

#include <cstdio>

namespace kvot {

std::string DescribeKey(const Key& key) {
  static constexpr const char* kNames[] = {
      "character", "Enter", "Esc",  "Backspace", "Tab",  "Shift-Tab", "Up",     "Down",
      "Left",      "Right", "Home", "End",       "PgUp", "PgDn",      "Insert", "Delete"};
  if (key.name != KeyName::kCharacter) return kNames[static_cast<int>(key.name)];
  if (key.character >= 0x20 && key.character < 0x7F) {
    return std::string("'") + static_cast<char>(key.character) + "'";
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", key.character);
  return hex;
}

ScriptedKeySource& ScriptedKeySource::Press(Key key) {
  script_.emplace_back(key);
  return *this;
}

ScriptedKeySource& ScriptedKeySource::Type(std::string_view text) {
  for (char c : text) script_.emplace_back(Key::Character(static_cast<std::uint8_t>(c)));
  return *this;
}

ScriptedKeySource& ScriptedKeySource::Check(std::function<void()> check) {
  script_.emplace_back(std::move(check));
  return *this;
}

Key ScriptedKeySource::ReadKey() {
  while (!script_.empty()) {
    auto next = std::move(script_.front());
    script_.pop_front();
    if (auto* check = std::get_if<std::function<void()>>(&next)) {
      (*check)();
      continue;
    }
    ++keys_read_;
    return std::get<Key>(next);
  }
  throw KeyScriptEnded();
}

}  // namespace kvot
