// What a terminal can do, as its compiled terminfo entry says, read without the terminfo
// library: ztk links no ncurses, and the few capabilities it asks about are at fixed places of
// the entry.
//
// A compiled entry (term(5)) is, all numbers little-endian:
//   header   six 16-bit values: magic (0432 octal: numbers of 16 bits; 01036: of 32 bits), the
//            size of the names, the number of booleans, of numbers and of strings, and the size
//            of the string table
//   names    the names, "|"-separated, ending in a 0 byte
//   booleans one byte each, then one byte of padding when names and booleans end on an odd
//            offset
//   numbers  16- or 32-bit signed values; negative: absent or cancelled
//   strings  16-bit signed offsets into the string table; negative: absent or cancelled
//   table    the strings, each ending in a 0 byte
// followed by an extended part that is not needed here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kvot {

struct TerminalCapabilities {
  bool moves_cursor = false;  // cup
  int colours = 0;            // colors, when setaf can select them; 0 otherwise
  bool bold = false;          // bold
  bool reverse = false;       // rev
  bool blink = false;         // blink
  int columns = 0;            // cols; 0 when the entry gives none
  int lines = 0;              // lines; 0 when the entry gives none
  bool operator==(const TerminalCapabilities&) const = default;
};

// The capabilities of a compiled entry; nothing for bytes that are not one (a wrong magic, a
// section that runs past the end, an offset outside the string table).
std::optional<TerminalCapabilities> ParseTerminfo(std::span<const std::uint8_t> entry);

// Looks the terminal type up where the terminfo library does: $TERMINFO, ~/.terminfo, the
// directories of $TERMINFO_DIRS (an empty one standing for the system's), then /etc/terminfo,
// /lib/terminfo and /usr/share/terminfo; in each under the first letter of the name, or its two
// hexadecimal digits.  Nothing when no entry is found or the name could leave the directory.
std::optional<TerminalCapabilities> LookUpTerminal(std::string_view term);

}  // namespace kvot
