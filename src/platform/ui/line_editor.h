// Editing one line of text in place on the screen.
//
// Keys: characters are inserted (insert mode) or written over the one at the cursor; Left,
// Right, Home and End move; Backspace deletes to the left, Del at the cursor; Ctrl-Y clears the
// line; Ins switches between insert mode (insert cursor shape) and overwriting (normal cursor);
// Enter accepts, Esc abandons and puts back the value the field had.  A character that does not
// fit beeps.  Control characters in the text are shown as the matching letter in the control
// attribute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/key_source.h"
#include "platform/screen.h"

namespace kvot {

struct LineEditorOptions {
  // A character typed as the first key replaces the whole old value.
  bool first_key_replaces = true;
  // The cursor starts after the end of the text (else on its first character).
  bool cursor_at_end = true;
  // Insert mode at the start of each edit.
  bool insert_mode = true;
  // Every typed character is converted to upper case.
  bool force_upper = true;
  // Characters of the text shown at once; a longer text scrolls sideways.  0, or a width of at
  // least the maximum length, shows the whole field.
  int scroll_width = 0;
  // One more column after the visible ones, so that the cursor can stand after the last
  // character of a full field; without it the cursor is shown on the last character.
  bool extra_cursor_column = true;
  std::uint8_t text_attr = 0x30;
  std::uint8_t control_attr = 0x3A;
  // With force_upper: while the text starts with "/" (a host path, case-sensitive), the typed
  // characters keep their case; otherwise they are upper-cased as usual.
  bool host_paths_keep_case = false;
};

enum class EditResult { kAccepted, kAbandoned };

class LineEditor {
 public:
  // Decides whether the text may be taken when Enter is pressed; a refusal beeps and editing
  // goes on.
  using Acceptor = std::function<bool(const std::string& text)>;

  LineEditor(Screen& screen, KeySource& keys, LineEditorOptions options = {})
      : screen_(screen), keys_(keys), options_(options) {}

  const LineEditorOptions& options() const { return options_; }
  void set_options(const LineEditorOptions& options) { options_ = options; }
  Screen& screen() { return screen_; }

  // Edits `*value` at (row, column), screen coordinates, with at most `max_length` characters.
  // The value is first cut to `max_length`, and stays cut even when the edit is abandoned.
  EditResult Edit(int row, int column, int max_length, std::string* value,
                  const Acceptor& accept = nullptr);

  // The number of screen columns the field takes.
  int FieldColumns(int max_length) const;

 private:
  Screen& screen_;
  KeySource& keys_;
  LineEditorOptions options_;
};

}  // namespace kvot
