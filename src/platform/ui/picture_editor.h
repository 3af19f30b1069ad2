// Editing a fixed-length text through a picture mask: each mask character says what its
// position accepts, and every other mask character is a literal that is shown and skipped.
//
// Mask characters: 'X' any character, '!' any character turned into upper case, '9' a digit,
// '1' to '8' the caller's character sets.  The field is always written over: a character the
// position accepts replaces the one there and the cursor moves on (it stays on the last
// position); any other character beeps.  Left, Right, Home and End move between positions;
// Backspace blanks the position to the left and moves there, Del blanks the one at the cursor,
// Ctrl-Y blanks them all.  Enter accepts; Esc puts back the value the field had.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/ui/field_edit.h"

namespace kvot {

struct PictureCharacterSet {
  std::string accepted;     // the characters accepted, after the case conversion
  bool upper_case = false;  // typed characters are turned into upper case first
};

struct PictureEditorOptions {
  std::uint8_t attribute = 0x30;
  std::array<PictureCharacterSet, 8> sets{};  // mask characters '1' .. '8'
};

// What stays the same through one edit through a mask.
struct PictureField {
  PictureEditorOptions options;
  std::string mask;
  std::vector<int> positions;  // the editable positions of the mask, in order
};
PictureField MakePictureField(const PictureEditorOptions& options, std::string_view mask);

// An edit through a mask so far.
struct PictureEditState {
  std::string text;  // as long as the mask, its literals in place
  int at = 0;        // the cursor: an index into the field's positions
  bool operator==(const PictureEditState&) const = default;
};

// The state before the first key: `value` cut or filled with blanks to the mask's length, with
// the mask's literals put in.
PictureEditState StartPictureEdit(const PictureField& field, std::string_view value);
// The state after `key`.
EditStep<PictureEditState> Apply(const PictureField& field, PictureEditState state, const Key& key);
// The column of the field (from 0) the cursor is shown in.
int CursorColumn(const PictureField& field, const PictureEditState& state);

// Edits `*value` at (row, column); the value is first made as long as the mask (cut, or filled
// with blanks and the mask's literals).
EditResult EditPicture(Screen& screen, KeySource& keys, const PictureEditorOptions& options,
                       int row, int column, std::string_view mask, std::string* value);

}  // namespace kvot
