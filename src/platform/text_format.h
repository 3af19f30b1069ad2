// Text in a width, centred or padded, and numbers as decimal text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvot {

// A text shorter than `width` becomes (width - length) div 2 blanks, the text, and blanks up to
// `width`; a text of `width` characters or more is returned unchanged, never cut.
std::string CenterText(std::string_view text, std::size_t width);

// Shorter than `width`: prefixed with copies of `c` up to `width`; otherwise the first `width`
// characters ("12345" to width 2 gives "12").
std::string PadLeftWith(std::string_view text, char c, std::size_t width);
// Exactly `width` characters: cut to `width`, or filled after the end with `c`.
std::string PadRightWith(std::string_view text, char c, std::size_t width);

// Decimal text of a value, without padding.
std::string Decimal(long long value);

}  // namespace kvot
