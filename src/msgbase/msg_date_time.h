// Dates and times of the message base layer: the six-field record, the DOS packed date-time
// and their text forms.
//
// The DOS packed date-time is one 32-bit value with the date in the high word (bits 15-9 year
// minus 1980, bits 8-5 month, bits 4-0 day) and the time in the low word (bits 15-11 hour,
// bits 10-5 minute, bits 4-0 seconds divided by 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvot::msg {

// The unpacked form of a DOS packed date-time: Year in full (1996), Month 1-12, Day 1-31,
// Hour 0-23, Min 0-59, Sec 0-59.
struct DateTimeFields {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t min = 0;
  std::uint16_t sec = 0;
  bool operator==(const DateTimeFields&) const = default;
};

// Each field is kept to its own bits, so a value out of its range never changes a neighbour;
// a year before 1980 or after 2107 does not survive packing.
std::uint32_t PackDateTime(const DateTimeFields& fields);
DateTimeFields UnpackDateTime(std::uint32_t packed);

// "MM-DD-YY" (07-04-96) and "HH:MM:SS" (09:05:00), each number zero-padded to 2 digits.
std::string PackedToDateStr(std::uint32_t packed);
std::string PackedToTimeStr(std::uint32_t packed);

// "Jan" ... "Dec" for 1 to 12, "???" for any other value.
std::string MonthAbbrev(int month);

// Fills a picture with a date and time.  Tokens, matched without regard to case: DD day, MM
// month, YYYY four-digit year, YY two-digit year, HH hour (blank-padded), II minutes, SS
// seconds, NNN month abbreviation; only the first occurrence of each is replaced.  Every other
// character is copied.  The result is the picture cut to 15 characters with the fields written
// over their tokens, so it is never longer than the picture or than 15 characters.
// "MM-DD-YY" on 9 March 1996 gives "03-09-96"; "DD NNN YYYY" gives "09 Mar 1996"; "HH:II" at
// 9:05 gives " 9:05".
std::string FormatDateTime(const DateTimeFields& fields, std::string_view picture);

}  // namespace kvot::msg
