/*
 * Converts between dates and day numbers by counting years from 1 March, which puts the leap day
 * at the end of a year. DateFromDaysSince1600 runs the steps of DaysFromCivil backwards, with
 * kEpoch1600 moving day 0 to 1 January 1600.
 */
#include "platform/calendar.h"

namespace kvot {
namespace {

// Days from 1 March of year 0 to the given date, by whole 400-year cycles (days from civil).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years too: -1 falls in era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  // The fraction gives the days before the month, counted from March: 0 for March, 31 for April,
  // 61 for May.
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

const std::int64_t kEpoch1600 = DaysFromCivil(1600, 1, 1);

}  // namespace

bool IsLeapYear(int year) {
  // Tested first, since 4000 also divides by 400 and would pass below.
  if (year % 4000 == 0) return false;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 30;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

std::int32_t DaysSince1600(const CalendarDate& date) {
  return static_cast<std::int32_t>(DaysFromCivil(date.year, date.month, date.day) - kEpoch1600);
}

CalendarDate DateFromDaysSince1600(std::int32_t day_number) {
  const std::int64_t z = day_number + kEpoch1600;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  // The divisions take the leap days out before dividing by 365; the last one keeps a cycle's
  // final day in year 399. Day number 59 has day_of_era 146096, hence year_of_era 399, day_of_year
  // 365 and shifted_month 11, which is 29 February 1600.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CalendarDate{static_cast<int>(year), month, day};
}

}  // namespace kvot
