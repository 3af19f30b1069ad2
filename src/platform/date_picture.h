// Date and time pictures.
//
// In a picture each run of the letters m, d, y (date) or h, m, s (time) is replaced by the
// value's decimal digits, right-aligned in the run; when the value has more digits than the run,
// only its last digits are kept.  A run in lower case is filled with zeros, one in upper case
// with blanks.  In a time picture "t" becomes "a" or "p" and "e" becomes "m" (upper case for
// "T" and "E"); with a "t" the hour is on a 12-hour clock.  Every other character is copied.
// On 15 June 1995 at 21:05:03, "MM/DD/yyyy" gives " 6/15/1995", "HH:mm:ss te" gives
// " 9:05:03 pm" and "mm/dd/yy" gives "06/15/95".
#pragma once

#include <string>
#include <string_view>

namespace kvot {

std::string FormatDatePicture(std::string_view picture, int year, int month, int day);
std::string FormatTimePicture(std::string_view picture, int hour, int minute, int second);

}  // namespace kvot
