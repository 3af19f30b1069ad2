/*
 * Answers its questions through the C library, switching the process's locale for a moment to
 * learn the character set.
 */
#include "platform/terminal_info.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

namespace kvot {

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the string.
  const std::string saved = current != nullptr ? current : "C";
  // A failed call changes nothing, so there is nothing to restore.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;  // a locale that is not installed
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace kvot
