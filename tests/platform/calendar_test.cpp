/*
 * Pins the conversion between calendar dates and day numbers, and the leap year rule beneath it.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(CalendarTest, DayNumbersCountFromThe1stOfJanuary1600) {
  EXPECT_EQ(DaysSince1600({1600, 1, 1}), 0);
  // 395 years of 365 days make 144175, and the 96 leap days from 1600 to 1994 bring that to
  // 144271.
  EXPECT_EQ(DaysSince1600({1995, 1, 1}), 144271);
  EXPECT_EQ(DaysSince1600({1600, 3, 1}), 31 + 29);  // 1600 is a leap year
}

TEST(CalendarTest, DayNumbersRoundTrip) {
  for (std::int32_t day = 0; day < 200000; day += 37) {
    EXPECT_EQ(DaysSince1600(DateFromDaysSince1600(day)), day) << day;
  }
  EXPECT_EQ(DateFromDaysSince1600(144271), (CalendarDate{1995, 1, 1}));
}

// Beyond the Gregorian rule, years divisible by 4000 are not leap years, while 2400 still is.
TEST(CalendarTest, LeapYears) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{1996, true},  {1900, false}, {2000, true}, {2023, false},
               {4000, false}, {8000, false}, {2400, true}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
}

}  // namespace
}  // namespace kvot
