// Calendar arithmetic of the door's files: day numbers count days since 1 January 1600 (that
// day is 0; 1 January 1995 is 144271), Gregorian calendar.
#pragma once

#include <cstdint>

namespace kvot {

struct CalendarDate {
  int year;
  int month;
  int day;
  bool operator==(const CalendarDate&) const = default;
};

// Gregorian leap years: divisible by 4, and not by 100 unless by 400; a year divisible by 4000
// is not a leap year.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

std::int32_t DaysSince1600(const CalendarDate& date);
CalendarDate DateFromDaysSince1600(std::int32_t day_number);

}  // namespace kvot
