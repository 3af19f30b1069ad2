/*
 * Edits a text of fixed length under a mask, keeping the key handling apart from the screen.
 * MakePictureField lists the editable positions once, StartPictureEdit fits the value to the mask,
 * and Apply turns a state and a key into the next state and an outcome. EditPicture gives the
 * field, the state and a drawing function to RunFieldEdit, then writes the result back. Apply
 * indexes without checks, so its state must come from StartPictureEdit with the same field.
 */
#include "platform/ui/picture_editor.h"

#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace kvot {
namespace {

constexpr std::uint8_t kControlY = 0x19;

bool IsEditable(char mask) {
  return mask == 'X' || mask == '!' || mask == '9' || (mask >= '1' && mask <= '8');
}

// What position `mask` makes of a typed character; false when it refuses it.
bool Accept(const PictureEditorOptions& options, char mask, std::uint8_t typed, char* stored) {
  // Control characters are refused before the mask is looked at, so even 'X' cannot store one.
  if (typed < 0x20) return false;
  switch (mask) {
    case 'X':
      *stored = static_cast<char>(typed);
      return true;
    case '!':
      *stored = static_cast<char>(UpperCase(typed));
      return true;
    case '9':
      *stored = static_cast<char>(typed);
      // The character is stored even when it is refused, so callers may use it only after a true
      // result.
      return typed >= '0' && typed <= '9';
    default: {
      const PictureCharacterSet& set = options.sets[static_cast<std::size_t>(mask - '1')];
      // Conversion comes before the lookup: an upper-case set of "YN" takes a typed 'y' as 'Y',
      // while a lower-case letter listed in such a set could never match.
      const char c = static_cast<char>(set.upper_case ? UpperCase(typed) : typed);
      *stored = c;
      return set.accepted.find(c) != std::string::npos;
    }
  }
}

}  // namespace

PictureField MakePictureField(const PictureEditorOptions& options, std::string_view mask) {
  PictureField field{options, std::string(mask), {}};
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // The mask "99/99" gives 0, 1, 3, 4; moving through this list is what makes the cursor skip
    // the slash.
    if (IsEditable(mask[i])) field.positions.push_back(static_cast<int>(i));
  }
  return field;
}

PictureEditState StartPictureEdit(const PictureField& field, std::string_view value) {
  PictureEditState state{std::string(value), 0};
  state.text.resize(field.mask.size(), ' ');
  for (std::size_t i = 0; i < field.mask.size(); ++i) {
    // Literals replace what the value had there: "12345" under "99/99" becomes "12/45".
    if (!IsEditable(field.mask[i])) state.text[i] = field.mask[i];
  }
  return state;
}

EditStep<PictureEditState> Apply(const PictureField& field, PictureEditState state,
                                 const Key& key) {
  if (key.name == KeyName::kEnter) return {std::move(state), KeyOutcome::kAccept};
  if (key.name == KeyName::kEscape) return {std::move(state), KeyOutcome::kAbandon};
  // With nothing editable, the lookup of the cursor's position below would read outside the list,
  // so Enter and Esc alone have an effect.
  if (field.positions.empty()) return {std::move(state), KeyOutcome::kGoOn};
  const std::vector<int>& positions = field.positions;
  const int last = static_cast<int>(positions.size()) - 1;
  int& at = state.at;
  std::string& text = state.text;
  const std::size_t here = static_cast<std::size_t>(positions[static_cast<std::size_t>(at)]);
  KeyOutcome outcome = KeyOutcome::kGoOn;
  switch (key.name) {
    case KeyName::kLeft:
      if (at > 0) --at;
      break;
    case KeyName::kRight:
      if (at < last) ++at;
      break;
    case KeyName::kHome:
      at = 0;
      break;
    case KeyName::kEnd:
      at = last;
      break;
    case KeyName::kBackspace:
      if (at > 0) {
        // The step back comes first, so the position moved to is blanked and literals are jumped:
        // in "99/99", Backspace in column 3 blanks column 1.
        --at;
        text[static_cast<std::size_t>(positions[static_cast<std::size_t>(at)])] = ' ';
      }
      break;
    case KeyName::kDelete:
      text[here] = ' ';
      break;
    case KeyName::kCharacter: {
      // Ctrl-Y has to be caught here, because Accept would refuse it as a control character.
      if (key.character == kControlY) {
        for (int position : positions) text[static_cast<std::size_t>(position)] = ' ';
        at = 0;
        break;
      }
      char stored;
      if (Accept(field.options, field.mask[here], key.character, &stored)) {
        text[here] = stored;
        if (at < last) ++at;
      } else {
        outcome = KeyOutcome::kRefused;
      }
      break;
    }
    default:
      break;
  }
  return {std::move(state), outcome};
}

int CursorColumn(const PictureField& field, const PictureEditState& state) {
  return field.positions.empty() ? 0 : field.positions[static_cast<std::size_t>(state.at)];
}

EditResult EditPicture(Screen& screen, KeySource& keys, const PictureEditorOptions& options,
                       int row, int column, std::string_view mask, std::string* value) {
  const PictureField field = MakePictureField(options, mask);
  const PictureEditState original = StartPictureEdit(field, *value);
  const CursorShape shape_before = screen.cursor_shape();

  auto show = [&](const PictureEditState& state) {
    screen.WriteText(row, column, state.text, options.attribute);
    screen.SetCursor(row, column + CursorColumn(field, state));
    screen.SetCursorShape(CursorShape::kNormal);
  };
  // Enter is accepted in any state, so blanks may remain in digit positions.
  auto acceptable = [](const PictureEditState&) { return true; };

  PictureEditState state = original;
  const EditResult result = RunFieldEdit(screen, keys, field, &state, show, acceptable);
  // Esc returns to the fitted text, so a value of another length than the mask changes even then.
  if (result == EditResult::kAbandoned) state = original;
  *value = state.text;
  screen.WriteText(row, column, state.text, options.attribute);
  screen.SetCursorShape(shape_before);
  return result;
}

}  // namespace kvot
