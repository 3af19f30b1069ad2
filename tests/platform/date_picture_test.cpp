/*
 * Checks that dates and times are written into pictures made of letter runs, where the case of a
 * run picks zeros or spaces as its fill and a "t" run turns on the twelve-hour clock.
 */
#include "platform/date_picture.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(DatePictureTest, WorkedExamples) {
  // 15 June 1995 at 21:05:03.
  EXPECT_EQ(FormatDatePicture("MM/DD/yyyy", 1995, 6, 15), " 6/15/1995");
  // 21 - 12 = 9, filled to " 9" because HH is in capitals; mm and ss fill with zeros.
  EXPECT_EQ(FormatTimePicture("HH:mm:ss te", 21, 5, 3), " 9:05:03 pm");
  EXPECT_EQ(FormatDatePicture("mm/dd/yy", 1995, 6, 15), "06/15/95");
}

TEST(DatePictureTest, RunsFillByTheirCase) {
  const struct {
    const char* picture;
    int year, month, day;
    const char* expected;
  } cases[] = {
      {"MM/DD/yyyy", 2026, 12, 1, "12/ 1/2026"},
      {"mm-dd-yy", 2001, 1, 2, "01-02-01"},
      {"yyyy", 995, 1, 1, "0995"},
      {"YYYY", 995, 1, 1, " 995"},
      {"yy", 2007, 1, 1, "07"},
      {"d", 1995, 6, 15, "5"},  // more digits than the run: the last ones are kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDatePicture(c.picture, c.year, c.month, c.day), c.expected) << c.picture;
  }
}

// Hours 0 and 12 both show as 12, and only the am or pm tells them apart.
TEST(DatePictureTest, TwelveHourClock) {
  const struct {
    int hour;
    const char* expected;
  } cases[] = {{0, "12:00:00 am"},
               {11, "11:00:00 am"},
               {12, "12:00:00 pm"},
               {13, " 1:00:00 pm"},
               {23, "11:00:00 pm"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTimePicture("HH:mm:ss te", c.hour, 0, 0), c.expected) << c.hour;
  }
  EXPECT_EQ(FormatTimePicture("hh:mm", 21, 5, 0), "21:05");  // no "t": 24 hours
  EXPECT_EQ(FormatTimePicture("HH:mm TE", 9, 30, 0), " 9:30 AM");
}

}  // namespace
}  // namespace kvot
