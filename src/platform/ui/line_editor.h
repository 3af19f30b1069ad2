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
#include <string_view>
#include <vector>

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/ui/field_edit.h"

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

// The number of screen columns a field of `max_length` characters takes.
int FieldColumns(const LineEditorOptions& options, int max_length);

// What stays the same through one edit of a line.
struct LineField {
  LineEditorOptions options;
  int max_length = 0;  // at least 0
  int columns = 1;     // FieldColumns
};
LineField MakeLineField(const LineEditorOptions& options, int max_length);

// An edit of a line so far.
struct LineEditState {
  // The characters as they were typed (or found), and which of them were typed: `text`, the
  // text shown and kept, has the typed ones upper-cased unless it is a host path that keeps its
  // case.
  std::string raw;
  std::vector<bool> typed;
  std::string text;
  int cursor = 0;  // 0 .. length of the text: the keys act before the character there
  int first = 0;   // the character shown in the field's first column
  bool insert = true;
  bool first_key = true;  // no key pressed yet
  bool operator==(const LineEditState&) const = default;
};

// The state before the first key, for `value` cut to the field's maximum length.
LineEditState StartLineEdit(const LineField& field, std::string_view value);
// The state after `key`.
EditStep<LineEditState> Apply(const LineField& field, LineEditState state, const Key& key);
// The field's column (from 0) the cursor is shown in.
int CursorColumn(const LineField& field, const LineEditState& state);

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
