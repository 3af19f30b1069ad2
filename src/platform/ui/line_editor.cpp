#include "platform/ui/line_editor.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace kvot {
namespace {

constexpr std::uint8_t kControlY = 0x19;

int Length(const LineEditState& state) { return static_cast<int>(state.text.size()); }

// The text from the raw characters: typed ones upper-cased, unless the options keep them.
void UpdateText(const LineEditorOptions& options, LineEditState& state) {
  const bool keep_case =
      options.host_paths_keep_case && !state.raw.empty() && state.raw.front() == '/';
  state.text = state.raw;
  for (std::size_t i = 0; i < state.raw.size(); ++i) {
    if (state.typed[i] && options.force_upper && !keep_case) {
      state.text[i] = static_cast<char>(UpperCase(static_cast<std::uint8_t>(state.raw[i])));
    }
  }
}

// The position of the text the cursor is shown on.  Without the extra column, the cursor of a
// full field is shown on its last character (the keys still act after it).
int ShownPosition(const LineField& field, const LineEditState& state) {
  const bool full = Length(state) == field.max_length && field.max_length > 0;
  return (full && !field.options.extra_cursor_column && state.cursor == Length(state))
             ? state.cursor - 1
             : state.cursor;
}

// The cursor kept within the text, and the text scrolled so that the cursor is in view.
LineEditState Settle(const LineField& field, LineEditState state) {
  state.cursor = std::clamp(state.cursor, 0, Length(state));
  const int shown = ShownPosition(field, state);
  if (shown < state.first) state.first = shown;
  if (shown - state.first > field.columns - 1) state.first = shown - (field.columns - 1);
  state.first = std::min(state.first, std::max(0, Length(state) - (field.columns - 1)));
  state.first = std::max(state.first, 0);
  return state;
}

// A printable character at the cursor: inserted, or written over the one there.
KeyOutcome Type(const LineField& field, char character, LineEditState& state) {
  const std::size_t at = static_cast<std::size_t>(state.cursor);
  KeyOutcome outcome = KeyOutcome::kGoOn;
  if (state.insert || state.cursor >= Length(state)) {
    if (Length(state) < field.max_length) {
      state.raw.insert(at, 1, character);
      state.typed.insert(state.typed.begin() + state.cursor, true);
      ++state.cursor;
    } else {
      outcome = KeyOutcome::kRefused;
    }
  } else {
    state.raw[at] = character;
    state.typed[at] = true;
    ++state.cursor;
  }
  UpdateText(field.options, state);
  return outcome;
}

void Clear(const LineField& field, LineEditState& state) {
  state.raw.clear();
  state.typed.clear();
  UpdateText(field.options, state);
  state.cursor = 0;
}

}  // namespace

int FieldColumns(const LineEditorOptions& options, int max_length) {
  const int scroll = options.scroll_width;
  const int visible = (scroll > 0 && scroll < max_length) ? scroll : max_length;
  return std::max(visible + (options.extra_cursor_column ? 1 : 0), 1);
}

LineField MakeLineField(const LineEditorOptions& options, int max_length) {
  max_length = std::max(max_length, 0);
  return LineField{options, max_length, FieldColumns(options, max_length)};
}

LineEditState StartLineEdit(const LineField& field, std::string_view value) {
  LineEditState state;
  state.raw = std::string(value.substr(0, static_cast<std::size_t>(field.max_length)));
  state.typed.assign(state.raw.size(), false);
  state.text = state.raw;
  state.insert = field.options.insert_mode;
  state.cursor = field.options.cursor_at_end ? Length(state) : 0;
  return Settle(field, std::move(state));
}

EditStep<LineEditState> Apply(const LineField& field, LineEditState state, const Key& key) {
  const bool replace = state.first_key && field.options.first_key_replaces;
  state.first_key = false;
  KeyOutcome outcome = KeyOutcome::kGoOn;

  if (key.is_printable()) {
    if (replace) {
      state.raw.clear();
      state.typed.clear();
      state.cursor = 0;
    }
    outcome = Type(field, static_cast<char>(key.character), state);
    return {Settle(field, std::move(state)), outcome};
  }

  switch (key.name) {
    case KeyName::kLeft:
      --state.cursor;
      break;
    case KeyName::kRight:
      ++state.cursor;
      break;
    case KeyName::kHome:
      state.cursor = 0;
      break;
    case KeyName::kEnd:
      state.cursor = Length(state);
      break;
    case KeyName::kBackspace:
      if (state.cursor > 0) {
        state.raw.erase(static_cast<std::size_t>(state.cursor - 1), 1);
        state.typed.erase(state.typed.begin() + (state.cursor - 1));
        --state.cursor;
      }
      UpdateText(field.options, state);
      break;
    case KeyName::kDelete:
      if (state.cursor < Length(state)) {
        state.raw.erase(static_cast<std::size_t>(state.cursor), 1);
        state.typed.erase(state.typed.begin() + state.cursor);
      }
      UpdateText(field.options, state);
      break;
    case KeyName::kInsert:
      state.insert = !state.insert;
      break;
    case KeyName::kEnter:
      outcome = KeyOutcome::kAccept;
      break;
    case KeyName::kEscape:
      outcome = KeyOutcome::kAbandon;
      break;
    case KeyName::kCharacter:
      if (key.character == kControlY) Clear(field, state);
      break;
    default:
      break;
  }
  return {Settle(field, std::move(state)), outcome};
}

int CursorColumn(const LineField& field, const LineEditState& state) {
  return ShownPosition(field, state) - state.first;
}

int LineEditor::FieldColumns(int max_length) const {
  return kvot::FieldColumns(options_, max_length);
}

EditResult LineEditor::Edit(int row, int column, int max_length, std::string* value,
                            const Acceptor& accept) {
  const LineField field = MakeLineField(options_, max_length);
  if (static_cast<int>(value->size()) > field.max_length)
    value->resize(static_cast<std::size_t>(field.max_length));
  const std::string original = *value;
  const CursorShape shape_before = screen_.cursor_shape();

  // Shows `shown_text` from its character `from` in the field's columns.
  auto draw = [&](const std::string& shown_text, int from) {
    for (int i = 0; i < field.columns; ++i) {
      const std::size_t index = static_cast<std::size_t>(from + i);
      const std::uint8_t c =
          index < shown_text.size() ? static_cast<std::uint8_t>(shown_text[index]) : ' ';
      if (c < 0x20) {
        screen_.Put(row, column + i, static_cast<std::uint8_t>(c + '@'), options_.control_attr);
      } else {
        screen_.Put(row, column + i, c, options_.text_attr);
      }
    }
  };
  auto show = [&](const LineEditState& state) {
    draw(state.text, state.first);
    screen_.SetCursor(row, column + CursorColumn(field, state));
    screen_.SetCursorShape(state.insert ? CursorShape::kInsert : CursorShape::kNormal);
  };
  auto acceptable = [&](const LineEditState& state) { return !accept || accept(state.text); };

  LineEditState state = StartLineEdit(field, original);
  const EditResult result = RunFieldEdit(screen_, keys_, field, &state, show, acceptable);
  if (result == EditResult::kAccepted) {
    *value = state.text;
  } else {
    *value = original;
    draw(original, 0);  // the field shows the value it keeps
  }
  screen_.SetCursorShape(shape_before);
  return result;
}

}  // namespace kvot
