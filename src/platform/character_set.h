// The character set of the user's locale, which decides how CP437 text is shown on a terminal.
#pragma once

namespace kvot {

// Whether the locale that the environment names (LC_ALL, LC_CTYPE, LANG) uses UTF-8.  The
// program's own locale is left as it was.
bool LocaleIsUtf8();

}  // namespace kvot
