/*
 * Checks the packing of a date and time into 32 bits and back, the fixed texts made from the
 * packed value, and the pictures that turn fields into text. Fields builds the input, and the
 * packing and text tests pass it through PackDateTime first. The picture tests use the fields
 * directly, with no packed value between.
 */
#include "msgbase/msg_date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace kvot::msg {
namespace {

DateTimeFields Fields(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
  return DateTimeFields{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                        static_cast<std::uint16_t>(day),  static_cast<std::uint16_t>(hour),
                        static_cast<std::uint16_t>(min),  static_cast<std::uint16_t>(sec)};
}

TEST(PackedDateTimeTest, Layout) {
  // 25 Dec 1994 10:30:00: date word 14*512 + 12*32 + 25, time word 10*2048 + 30*32.
  EXPECT_EQ(PackDateTime(Fields(1994, 12, 25, 10, 30, 0)), 0x1D9953C0u);
  EXPECT_EQ(UnpackDateTime(0x1D9953C0u), Fields(1994, 12, 25, 10, 30, 0));
  // Seconds are kept in two-second steps.
  EXPECT_EQ(UnpackDateTime(PackDateTime(Fields(2000, 2, 29, 23, 59, 59))),
            Fields(2000, 2, 29, 23, 59, 58));
  // Years count from 1980, so the date word is 0*512 + 1*32 + 1 = 33, or 0x21, in the upper half.
  EXPECT_EQ(PackDateTime(Fields(1980, 1, 1)), 0x00210000u);
  // With all bits set the year is 1980 + 127 and the seconds are 31 * 2. Month 15 and minute 63
  // come back as they are, so unpacking does not validate.
  EXPECT_EQ(UnpackDateTime(0xFFFFFFFFu), Fields(2107, 15, 31, 31, 63, 62));
}

TEST(PackedDateTimeTest, AFieldOutOfRangeLeavesItsNeighboursAlone) {
  // Unmasked, month 20 would add 640 to the date word and carry 512 into the year; minute 70 would
  // add 2240 and carry 2048 into the hour.
  const std::uint32_t packed = PackDateTime(Fields(1996, 20, 4, 9, 70, 0));
  const DateTimeFields back = UnpackDateTime(packed);
  EXPECT_EQ(back.year, 1996);
  EXPECT_EQ(back.day, 4);
  EXPECT_EQ(back.hour, 9);
}

TEST(PackedDateTimeTest, Texts) {
  const std::uint32_t packed = PackDateTime(Fields(1996, 7, 4, 9, 5, 0));
  EXPECT_EQ(PackedToDateStr(packed), "07-04-96");
  EXPECT_EQ(PackedToTimeStr(packed), "09:05:00");
  const std::uint32_t later = PackDateTime(Fields(2005, 12, 31, 23, 59, 58));
  EXPECT_EQ(PackedToDateStr(later), "12-31-05");
  EXPECT_EQ(PackedToTimeStr(later), "23:59:58");
}

TEST(MonthAbbrevTest, NamesAndOthers) {
  const char* names[] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "???"};
  for (int month = 0; month <= 13; ++month) EXPECT_EQ(MonthAbbrev(month), names[month]) << month;
  EXPECT_EQ(MonthAbbrev(-1), "???");
}

TEST(FormatDateTimeTest, Pictures) {
  const DateTimeFields march = Fields(1996, 3, 9, 9, 5, 7);
  const DateTimeFields evening = Fields(2005, 11, 30, 23, 59, 58);
  // Minutes are II because MM is the month. The hour is padded with a blank here, while
  // PackedToTimeStr pads it with 0.
  const struct {
    DateTimeFields fields;
    std::string picture;
    std::string expected;
  } cases[] = {
      {march, "MM-DD-YY", "03-09-96"},
      {march, "mm-dd-yy", "03-09-96"},
      {march, "HH:II", " 9:05"},
      {march, "hh:ii", " 9:05"},
      {march, "DD NNN YYYY", "09 Mar 1996"},
      {march, "dd nnn yyyy", "09 Mar 1996"},
      {march, "HH:II:SS", " 9:05:07"},
      {evening, "HH:II:SS", "23:59:58"},
      {evening, "YY", "05"},
      {evening, "NNN", "Nov"},
      // Cut to 15 characters: the minutes lose their second digit.
      {march, "YYYY-MM-DD HH:II:SS", "1996-03-09  9:0"},
      {march, "Date: DD.MM.", "Date: 09.03."},
      // Only the first occurrence of a token is replaced.
      {march, "DD DD", "09 DD"},
      {march, "", ""},
      {march, "no tokens", "no tokens"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.fields, c.picture), c.expected) << c.picture;
  }
}

TEST(FormatDateTimeTest, NeverLongerThanThePictureOrFifteen) {
  const DateTimeFields fields = Fields(1996, 3, 9, 9, 5, 7);
  EXPECT_EQ(FormatDateTime(fields, "NN"), "NN");
  // YYY is too short for YYYY, so its first two letters match as YY and the last Y stays.
  EXPECT_EQ(FormatDateTime(fields, "YYY"), "96Y");
  EXPECT_EQ(FormatDateTime(fields, std::string(20, 'x')).size(), 15u);
}

}  // namespace
}  // namespace kvot::msg
