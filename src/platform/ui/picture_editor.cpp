/*
 * Edits a text in place under a mask. EditPicture first fits the value to the mask and lists the
 * editable positions; the cursor is an index into that list, so literals are skipped without
 * further tests. Each round redraws the field, waits for a key and changes the working text, with
 * Accept deciding what a typed character becomes. The caller's string is written only when Enter
 * or Esc ends the loop.
 */
#include "platform/ui/picture_editor.h"

#include <vector>

#include "platform/cp437.h"
#include "platform/ui/next_key.h"

namespace kvot {
namespace {

constexpr std::uint8_t kControlY = 0x19;

bool IsEditable(char mask) {
  return mask == 'X' || mask == '!' || mask == '9' || (mask >= '1' && mask <= '8');
}

// What position `mask` makes of a typed character; false when it refuses it.
bool Accept(const PictureEditorOptions& options, char mask, std::uint8_t typed, char* stored) {
  // Control codes are refused for every mask character, 'X' included.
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
      // stored is filled even when the character is refused, so callers must look at the result
      // first.
      return typed >= '0' && typed <= '9';
    default: {
      // Only '1' to '8' get here, because callers pass editable positions only; they select
      // sets[0] to sets[7].
      const PictureCharacterSet& set = options.sets[static_cast<std::size_t>(mask - '1')];
      const char c = static_cast<char>(set.upper_case ? UpperCase(typed) : typed);
      *stored = c;
      // The search uses the converted character. With upper_case set, a typed 'a' is looked up as
      // 'A', so lower-case letters in accepted would never match.
      return set.accepted.find(c) != std::string::npos;
    }
  }
}

}  // namespace

EditResult EditPicture(Screen& screen, KeySource& keys, const PictureEditorOptions& options,
                       int row, int column, std::string_view mask, std::string* value) {
  std::string text = *value;
  // For mask "99-99" and value "12" the text becomes "12-  " and positions holds 0, 1, 3, 4.
  text.resize(mask.size(), ' ');
  std::vector<int> positions;  // the editable positions, in order
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (IsEditable(mask[i])) {
      positions.push_back(static_cast<int>(i));
    } else {
      text[i] = mask[i];
    }
  }
  // Taken after the fitting, so Esc gives back a value of the mask's length, literals included.
  const std::string original = text;
  const CursorShape shape_before = screen.cursor_shape();
  const int last = static_cast<int>(positions.size()) - 1;
  int at = 0;  // index into positions

  // Writes the field once more because Esc has just replaced the text, and restores the cursor
  // shape on both ways out.
  auto finish = [&](EditResult result) {
    screen.WriteText(row, column, text, options.attribute);
    screen.SetCursorShape(shape_before);
    return result;
  };

  for (;;) {
    screen.WriteText(row, column, text, options.attribute);
    if (positions.empty()) {
      screen.SetCursor(row, column);
    } else {
      screen.SetCursor(row, column + positions[static_cast<std::size_t>(at)]);
    }
    screen.SetCursorShape(CursorShape::kNormal);

    const Key key = NextKey(screen, keys);
    if (key.name == KeyName::kEnter) {
      *value = text;
      return finish(EditResult::kAccepted);
    }
    if (key.name == KeyName::kEscape) {
      text = original;
      *value = original;
      return finish(EditResult::kAbandoned);
    }
    // A mask of literals alone has no position to index; only Enter and Esc work there.
    if (positions.empty()) continue;
    const std::size_t here = static_cast<std::size_t>(positions[static_cast<std::size_t>(at)]);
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
          --at;
          text[static_cast<std::size_t>(positions[static_cast<std::size_t>(at)])] = ' ';
        }
        break;
      case KeyName::kDelete:
        text[here] = ' ';
        break;
      case KeyName::kCharacter: {
        // Must come before Accept, which would refuse this control code and beep.
        if (key.character == kControlY) {
          for (int position : positions) text[static_cast<std::size_t>(position)] = ' ';
          at = 0;
          break;
        }
        char stored;
        if (Accept(options, mask[here], key.character, &stored)) {
          text[here] = stored;
          if (at < last) ++at;
        } else {
          screen.Beep();
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace kvot
