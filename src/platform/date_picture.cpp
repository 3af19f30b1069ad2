#include "platform/date_picture.h"

#include <cctype>

namespace kvot {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Replaces each run of one of `letters` (matched in either case) by the digits of its value.
std::string FillRuns(std::string_view picture, std::string_view letters, const int* values) {
  std::string result(picture);
  std::size_t i = 0;
  while (i < result.size()) {
    // The index found here also selects the value, so `values` must follow the order of `letters`.
    const std::size_t which = letters.find(Lower(result[i]));
    if (which == std::string_view::npos) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < result.size() && Lower(result[end]) == letters[which]) ++end;
    // The first letter decides the fill for the whole run, even one of mixed case such as "Mm".
    const bool zero_fill = std::islower(static_cast<unsigned char>(result[i])) != 0;
    const std::string digits = std::to_string(values[which]);
    const std::size_t run = end - i;
    for (std::size_t k = 0; k < run; ++k) {
      // Position k of the run shows the digit that lines up with it from the right.
      const std::size_t from_right = run - 1 - k;
      // For 1995 in "yy", k = 0 has from_right 1 and takes digits[2], '9'; k = 1 takes digits[3],
      // '5'.
      if (from_right < digits.size()) {
        result[i + k] = digits[digits.size() - 1 - from_right];
      } else {
        result[i + k] = zero_fill ? '0' : ' ';
      }
    }
    i = end;
  }
  return result;
}

}  // namespace

std::string FormatDatePicture(std::string_view picture, int year, int month, int day) {
  const int values[] = {month, day, year};
  return FillRuns(picture, "mdy", values);
}

std::string FormatTimePicture(std::string_view picture, int hour, int minute, int second) {
  bool twelve_hour = false;
  for (char c : picture) twelve_hour = twelve_hour || Lower(c) == 't';
  int shown_hour = hour;
  if (twelve_hour) {
    // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
    shown_hour = hour % 12;
    if (shown_hour == 0) shown_hour = 12;
  }
  const int values[] = {shown_hour, minute, second};
  std::string result = FillRuns(picture, "hms", values);
  // Tests `hour`, since shown_hour no longer tells morning from afternoon.
  for (std::size_t i = 0; i < result.size(); ++i) {
    // Only the letters left over from the picture itself; the digits put in are not letters.
    if (picture[i] == 't') result[i] = hour < 12 ? 'a' : 'p';
    if (picture[i] == 'T') result[i] = hour < 12 ? 'A' : 'P';
    if (picture[i] == 'e') result[i] = 'm';
    if (picture[i] == 'E') result[i] = 'M';
  }
  return result;
}

}  // namespace kvot
