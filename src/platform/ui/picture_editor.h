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

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/ui/line_editor.h"

namespace kvot {

struct PictureCharacterSet {
  std::string accepted;     // the characters accepted, after the case conversion
  bool upper_case = false;  // typed characters are turned into upper case first
};

struct PictureEditorOptions {
  std::uint8_t attribute = 0x30;
  std::array<PictureCharacterSet, 8> sets{};  // mask characters '1' .. '8'
};

// Edits `*value` at (row, column); the value is first made as long as the mask (cut, or filled
// with blanks and the mask's literals).
EditResult EditPicture(Screen& screen, KeySource& keys, const PictureEditorOptions& options,
                       int row, int column, std::string_view mask, std::string* value);

}  // namespace kvot
