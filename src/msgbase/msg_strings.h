// Path and string routines of the message base layer.
//
// Strings hold CP437 bytes.  Positions in the descriptions count from 1, as the message base
// formats and the other programs that share them count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_format.h"

namespace kvot::msg {

// When `path` is not empty and does not end with a separator, appends one: a backslash for DOS
// forms (a drive letter or a backslash in the path), a slash for native paths, as the path
// already separates its names.  A path that ends with `\` or `/` is left unchanged.
void AddBackslash(std::string& path);
// A copy of `path` with AddBackslash applied.
std::string WithBackslash(std::string_view path);

// Plain decimal, a minus sign for negatives, no fill characters.
std::string LongToStr(std::int32_t value);
// The text with blanks removed at both ends, as a decimal number with an optional "+" or "-"
// sign; 0 when it is not a valid number (empty, a foreign character, or beyond 32 bits).
std::int32_t StrToLong(std::string_view text);

// a-z become A-Z; every other byte is unchanged.
std::string UpperStr(std::string_view text);
// A-Z becomes a-z; every other byte is unchanged.
char LowerAsciiChar(char c);

// Removes all leading (trailing, both) copies of `c`.
std::string StripLeading(std::string_view text, char c);
std::string StripTrailing(std::string_view text, char c);
std::string StripBoth(std::string_view text, char c);

// PadLeftWith and PadRightWith are those of platform/text_format.h.

// The n-th word (n counts from 1) of `text`.  Words are separated by blanks, tabs and ";".  When
// the character just before the word is ";", the result starts with ";" (so the second word of
// "AREA;NAME" is ";NAME").  "" when the text has fewer than n words.
std::string ExtractWord(std::string_view text, std::size_t n);

}  // namespace kvot::msg
