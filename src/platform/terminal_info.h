// What a program that prints plain lines asks of where they go: a terminal or not, and whether
// the user's locale is UTF-8.
#pragma once

namespace kvot {

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG, as the C library reads them) uses UTF-8.
// The program's own locale is left as it was.
bool LocaleIsUtf8();

}  // namespace kvot
