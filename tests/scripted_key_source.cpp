/*
 * Plays back a queue of keys and checks: the builder calls append at the back and return the
 * object for chaining, and ReadKey takes from the front, running the checks it meets until it
 * reaches a key.
 */
#include "scripted_key_source.h"

namespace kvot::testing {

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
    // The entry leaves the queue before it runs, so a check that calls empty() does not count
    // itself.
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

}  // namespace kvot::testing
