/*
 * Converts paths, numbers and words between the text forms this layer needs, without keeping
 * state. AddBackslash edits its argument, while the other routines return new values. Case changes
 * compare plain ASCII ranges, so CP437 bytes above 127 pass through unchanged whatever the locale.
 */
#include "msgbase/msg_strings.h"

#include <cstdint>
#include <limits>

#include "platform/dos_path.h"

namespace kvot::msg {
namespace {

bool IsWordDelimiter(char c) { return c == ' ' || c == '\t' || c == ';'; }

}  // namespace

// An empty path stays empty because it stands for the current directory; a lone separator would
// name the root instead.
void AddBackslash(std::string& path) {
  // On Linux both separators name directories; appending the one the path already uses keeps
  // native paths free of backslashes.
  if (!path.empty() && !EndsWithSeparator(path)) path.push_back(PathSeparatorOf(path));
}

std::string WithBackslash(std::string_view path) {
  std::string copy(path);
  AddBackslash(copy);
  return copy;
}

std::string LongToStr(std::int32_t value) { return std::to_string(value); }

// A result of 0 can mean the number zero or invalid text, so a caller that must tell them apart
// has to look at the text itself.
std::int32_t StrToLong(std::string_view text) {
  const std::string digits = StripBoth(text, ' ');
  std::size_t i = 0;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
    negative = digits[i] == '-';
    ++i;
  }
  if (i == digits.size()) return 0;
  // Collected as a negative number so that the most negative value fits.
  std::int64_t value = 0;
  // The magnitude may reach 2147483648, which is valid only with a minus sign: "-2147483648"
  // converts, while "2147483648" gives 0.
  constexpr std::int64_t kLimit =
      -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Testing after each digit stops a long run of digits before the 64-bit value can overflow.
    if (value > kLimit) return 0;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

std::string UpperStr(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

char LowerAsciiChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string StripLeading(std::string_view text, char c) {
  const std::size_t first = text.find_first_not_of(c);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string StripTrailing(std::string_view text, char c) {
  const std::size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string StripBoth(std::string_view text, char c) {
  return StripTrailing(StripLeading(text, c), c);
}

// Runs of delimiters count as one gap, and only the byte directly before the word decides the ";"
// prefix: the second word of "AREA; NAME" is "NAME". With n = 0 the count never matches, so the
// scan ends with "".
std::string ExtractWord(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (true) {
    while (pos < text.size() && IsWordDelimiter(text[pos])) ++pos;
    if (pos >= text.size()) return std::string();
    const std::size_t start = pos;
    while (pos < text.size() && !IsWordDelimiter(text[pos])) ++pos;
    if (++count == n) {
      std::string word = (start > 0 && text[start - 1] == ';') ? ";" : "";
      word.append(text.substr(start, pos - start));
      return word;
    }
  }
}

}  // namespace kvot::msg
