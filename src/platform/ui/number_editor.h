// Editing 16-bit numbers in place: the line editor with a width and a range.  Enter with a
// text that is not a number, or a number outside the range, beeps and editing goes on; Esc
// leaves the value unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/line_editor.h"

namespace kvot {

EditResult EditSignedNumber(LineEditor& editor, int row, int column, int width, std::int16_t lowest,
                            std::int16_t highest, std::int16_t* value);
EditResult EditUnsignedNumber(LineEditor& editor, int row, int column, int width,
                              std::uint16_t lowest, std::uint16_t highest, std::uint16_t* value);

// The value of a decimal text (blanks around it allowed, a leading minus sign when `is_signed`),
// or nothing when the text is not a number or lies outside lowest..highest.
std::optional<long> ParseNumber(std::string_view text, bool is_signed, long lowest, long highest);

}  // namespace kvot
