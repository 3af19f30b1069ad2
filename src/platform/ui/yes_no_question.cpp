/*
 * Asks a yes/no question on one line and loops until a key settles it. The cursor shape is put
 * back afterwards, but the prompt stays on the screen.
 */
#include "platform/ui/yes_no_question.h"

#include <string>

#include "platform/cp437.h"
#include "platform/ui/next_key.h"

namespace kvot {

bool AskYesNo(Screen& screen, KeySource& keys, int row, int column, std::string_view prompt,
              bool default_yes, std::uint8_t attribute) {
  const char default_answer = default_yes ? 'Y' : 'N';
  const std::string text = std::string(prompt) + " [" + default_answer + "] ";
  screen.WriteText(row, column, text, attribute);
  // Skips the prompt and " [". A 5-character prompt at column 1 puts the answer at column 8.
  const int answer_column = column + static_cast<int>(prompt.size()) + 2;
  const CursorShape shape_before = screen.cursor_shape();
  screen.SetCursor(row, answer_column);
  screen.SetCursorShape(CursorShape::kNormal);

  // Enter and Esc leave the loop without touching this, which is how they give the default.
  bool yes = default_yes;
  for (;;) {
    const Key key = NextKey(screen, keys);
    if (key.name == KeyName::kEnter || key.name == KeyName::kEscape) break;
    if (key.is_character() &&
        (UpperCase(key.character) == 'Y' || UpperCase(key.character) == 'N')) {
      yes = UpperCase(key.character) == 'Y';
      break;
    }
    screen.Beep();
  }
  screen.Put(row, answer_column, yes ? 'Y' : 'N', attribute);
  screen.SetCursorShape(shape_before);
  return yes;
}

}  // namespace kvot
