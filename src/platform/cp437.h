// Code page 437, the character set of every text inside the programs, and its Unicode forms.
// Conversion happens only where text meets the terminal or the user's UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvot {

// The character a CP437 byte shows on a DOS screen (0x01 is a smiling face, 0xB3 a vertical
// line, 0x00 a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows `code_point`, if there is one.  Control characters below 0x20 map
// to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Upper case of CP437 characters, as the fields that take upper-case text convert what is typed:
// a-z become A-Z; the accented letters that have an upper-case form in CP437 (a umlaut, e acute,
// c cedilla, n tilde, ...) get it; every other byte is returned unchanged.
std::uint8_t UpperCase(std::uint8_t character);
std::string UpperCase(std::string_view text);
// The other way round: A-Z become a-z, and the accented capitals of CP437 their small letters.
std::uint8_t LowerCase(std::uint8_t character);

// UTF-8 of a code point.
void AppendUtf8(char32_t code_point, std::string* out);

// The ASCII character that stands for a CP437 byte on a terminal without UTF-8: the letter
// without its accent, "-", "=", "|" and "+" for lines and corners, "#" for shades and blocks,
// a look-alike or "?" for the other symbols; ASCII itself is unchanged.
char Cp437ToAscii(std::uint8_t byte);
std::string Cp437ToAscii(std::string_view text);

// CP437 text as UTF-8, every byte shown as its screen character.
std::string Cp437ToUtf8(std::string_view text);

// Decodes one UTF-8 sequence from the front of `bytes`.  Returns the number of bytes it takes
// (0 when `bytes` holds only the start of a sequence, so more are needed); an invalid byte
// decodes as U+FFFD with length 1.
std::size_t DecodeUtf8(std::string_view bytes, char32_t* code_point);

}  // namespace kvot
