/*
 * Turns a key into text for messages, from a table for named keys and from the byte itself for
 * characters.
 */
#include "platform/key_source.h"

#include <cstdio>

namespace kvot {

std::string DescribeKey(const Key& key) {
  // Indexed by the value of KeyName, so the order must follow that enum.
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

}  // namespace kvot
