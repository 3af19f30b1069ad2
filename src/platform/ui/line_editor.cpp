/*
 * Runs a modal loop that edits one string in a fixed strip of screen cells until Enter or Esc ends
 * it. Each pass brings the cursor and the scroll offset into range, redraws the whole strip, waits
 * for one key and applies it. Key handlers change the raw characters and their typed marks, and
 * the displayed text is then derived from both. The caller's string gets the edited text only on
 * acceptance.
 */
#include "platform/ui/line_editor.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/ui/next_key.h"

namespace kvot {
namespace {

constexpr std::uint8_t kControlY = 0x19;

}  // namespace

// With a maximum of 20, a scroll width of 10 and the extra column the field takes 11 columns. The
// result is at least 1, so even a field of length 0 has a cell for its cursor.
int LineEditor::FieldColumns(int max_length) const {
  const int scroll = options_.scroll_width;
  const int visible = (scroll > 0 && scroll < max_length) ? scroll : max_length;
  return std::max(visible + (options_.extra_cursor_column ? 1 : 0), 1);
}

EditResult LineEditor::Edit(int row, int column, int max_length, std::string* value,
                            const Acceptor& accept) {
  // A negative length would become an enormous size in the cast below.
  max_length = std::max(max_length, 0);
  if (static_cast<int>(value->size()) > max_length)
    value->resize(static_cast<std::size_t>(max_length));
  const std::string original = *value;
  // The characters as they were typed (or found), and which of them were typed: the text shown
  // and kept has the typed ones upper-cased unless it is a host path that keeps its case.
  std::string raw = original;
  // Runs parallel to `raw`: an insertion or erasure has to be made in both at the same index,
  // since update_text reads the marks by position in `raw`.
  std::vector<bool> typed(raw.size(), false);
  std::string text = raw;
  // Rebuilds from `raw` each time, so the choice of case can be undone. With both case options on,
  // a typed "/ab" stays as it is; deleting the slash shows "AB", and putting it back in front
  // shows "/ab" again. Characters found in the old value are never changed.
  auto update_text = [&] {
    const bool keep_case = options_.host_paths_keep_case && !raw.empty() && raw.front() == '/';
    text = raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (typed[i] && options_.force_upper && !keep_case) {
        text[i] = static_cast<char>(UpperCase(static_cast<std::uint8_t>(raw[i])));
      }
    }
  };
  const int columns = FieldColumns(max_length);
  // The loop sets its own shape on each pass, so both exits put this one back.
  const CursorShape shape_before = screen_.cursor_shape();

  bool insert = options_.insert_mode;
  bool first_key = true;
  int position = options_.cursor_at_end ? static_cast<int>(text.size()) : 0;
  int first = 0;  // index of the first character shown

  auto length = [&] { return static_cast<int>(text.size()); };
  // Shows `shown_text` from its character `from` in the field's columns.
  auto draw = [&](const std::string& shown_text, int from) {
    // Writes all the columns, blanks included, so a text that got shorter leaves no old characters
    // behind.
    for (int i = 0; i < columns; ++i) {
      const std::size_t index = static_cast<std::size_t>(from + i);
      const std::uint8_t c =
          index < shown_text.size() ? static_cast<std::uint8_t>(shown_text[index]) : ' ';
      // Code 0x01 appears as "A", 0x1A as "Z".
      if (c < 0x20) {
        screen_.Put(row, column + i, static_cast<std::uint8_t>(c + '@'), options_.control_attr);
      } else {
        screen_.Put(row, column + i, c, options_.text_attr);
      }
    }
  };

  for (;;) {
    // Left and Right step without looking at the ends; this line is what keeps them in range.
    position = std::clamp(position, 0, length());
    // Without the extra column, the cursor of a full field is shown on its last character
    // (the keys still act after it).
    const bool full = length() == max_length && max_length > 0;
    const int shown =
        (full && !options_.extra_cursor_column && position == length()) ? position - 1 : position;
    // Scrolls no further than the cursor needs. With 11 columns and the cursor after 15
    // characters, `first` becomes 5.
    if (shown < first) first = shown;
    if (shown - first > columns - 1) first = shown - (columns - 1);
    // Pulls the view back after deletions: at 12 characters in 11 columns `first` may be at most
    // 2, so hidden text comes back instead of blanks.
    first = std::min(first, std::max(0, length() - (columns - 1)));
    first = std::max(first, 0);

    draw(text, first);
    screen_.SetCursor(row, column + shown - first);
    screen_.SetCursorShape(insert ? CursorShape::kInsert : CursorShape::kNormal);

    const Key key = NextKey(screen_, keys_);
    const bool replace = first_key && options_.first_key_replaces;
    // Cleared by any key, so an arrow pressed first keeps the old text for editing.
    first_key = false;

    if (key.is_printable()) {
      if (replace) {
        raw.clear();
        typed.clear();
        position = 0;
      }
      const char character = static_cast<char>(key.character);
      const std::size_t at = static_cast<std::size_t>(position);
      if (insert || position >= length()) {
        if (length() < max_length) {
          raw.insert(at, 1, character);
          typed.insert(typed.begin() + position, true);
          ++position;
        } else {
          screen_.Beep();
        }
      } else {
        raw[at] = character;
        typed[at] = true;
        ++position;
      }
      update_text();
      continue;
    }

    switch (key.name) {
      case KeyName::kLeft:
        --position;
        break;
      case KeyName::kRight:
        ++position;
        break;
      case KeyName::kHome:
        position = 0;
        break;
      case KeyName::kEnd:
        position = length();
        break;
      case KeyName::kBackspace:
        if (position > 0) {
          raw.erase(static_cast<std::size_t>(position - 1), 1);
          typed.erase(typed.begin() + (position - 1));
          --position;
        }
        update_text();
        break;
      case KeyName::kDelete:
        if (position < length()) {
          raw.erase(static_cast<std::size_t>(position), 1);
          typed.erase(typed.begin() + position);
        }
        update_text();
        break;
      case KeyName::kInsert:
        insert = !insert;
        break;
      case KeyName::kEnter:
        // The acceptor sees the text with its final case. After a refusal the loop goes on with
        // text and cursor unchanged.
        if (!accept || accept(text)) {
          *value = text;
          screen_.SetCursorShape(shape_before);
          return EditResult::kAccepted;
        }
        screen_.Beep();
        break;
      case KeyName::kEscape:
        *value = original;
        draw(original, 0);  // the field shows the value it keeps
        screen_.SetCursorShape(shape_before);
        return EditResult::kAbandoned;
      case KeyName::kCharacter:
        // Gets here only when is_printable() did not claim the key; other such characters are
        // ignored.
        if (key.character == kControlY) {
          raw.clear();
          typed.clear();
          update_text();
          position = 0;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace kvot
