/*
 * Checks the value conversions of the message code against fixed answers: address text to four
 * numbers and back, string checksums, calendar dates to day numbers, and dates to Unix seconds and
 * packed DOS words. Tables of known results stand beside round trips that feed one function's
 * output to its inverse. The tables catch an error that both directions share, and the round trips
 * reach values outside the tables. The tests share no state and can run in any order.
 */
#include "msgbase/fido_address.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "test_support.h"

namespace kvot::msg {
namespace {

// Joins the four numbers with commas, without FormatAddress, so that the parser's tests do not
// depend on the formatter they would otherwise share an error with.
std::string Show(const NetAddress& a) {
  return std::to_string(a.zone) + "," + std::to_string(a.net) + "," + std::to_string(a.node) + "," +
         std::to_string(a.point);
}

TEST(FormatAddressTest, Texts) {
  const struct {
    NetAddress address;
    std::string expected;
  } cases[] = {
      {{1, 2, 3, 0}, "1:2/3"},
      {{2, 250, 10, 5}, "2:250/10.5"},
      {{0, 0, 0, 0}, "0:0/0"},
      {{0, 0, 0, 5}, "0:0/0.5"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAddress(c.address), c.expected) << c.expected;
}

// A part whose separator is absent comes from the defaults, but a missing point becomes 0, not the
// default 6: "3" gives 9:8/3. An empty zone or net before its separator fails, while an empty node
// takes the default 7. Numbers are cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464 and -1
// becomes 65535. A point that does not convert reads as 0 and the address still counts as good.
TEST(ParseAddressTest, Rows) {
  const NetAddress defaults{9, 8, 7, 6};
  const struct {
    std::string text;
    NetAddress expected;
    bool ok;
  } cases[] = {
      {"1:2/3.4", {1, 2, 3, 4}, true},
      {"2/3", {9, 2, 3, 0}, true},
      {"3", {9, 8, 3, 0}, true},
      {"", {9, 8, 7, 0}, true},
      {"    ", {9, 8, 7, 0}, true},
      {" 1 : 2 / 3 ", {1, 2, 3, 0}, true},
      {"1 : 2 / 3 . 4", {1, 2, 3, 4}, true},
      {":2/3", {0, 2, 3, 0}, false},
      {"1:/3", {1, 0, 3, 0}, false},
      {"1:2/abc", {1, 2, 0, 0}, false},
      {"1:2/3:4", {1, 2, 0, 0}, false},
      {"1:2/3.x", {1, 2, 3, 0}, true},
      {"1:2/3.", {1, 2, 3, 0}, true},
      {"1:2/3.4.5", {1, 2, 3, 0}, true},
      {"1:2/", {1, 2, 7, 0}, true},
      {"1:2/.5", {1, 2, 7, 5}, true},
      {"1:70000/1", {1, 4464, 1, 0}, true},
      {"-1:2/3", {65535, 2, 3, 0}, true},
      {"+1:+2/+3.+4", {1, 2, 3, 4}, true},
      {"1 2:3/4", {0, 3, 4, 0}, false},
      {"a:2/3", {0, 2, 3, 0}, false},
      {"1:2/3 @fidonet", {1, 2, 0, 0}, false},
      {"99999999999:1/1", {0, 1, 1, 0}, false},
  };
  for (const auto& c : cases) {
    // The start value 111 occurs in no expected row, so a field that the parser leaves unwritten
    // shows up, also in the rows that fail.
    NetAddress result{111, 111, 111, 111};
    EXPECT_EQ(ParseAddress(c.text, defaults, &result), c.ok) << "[" << c.text << "]";
    EXPECT_EQ(Show(result), Show(c.expected)) << "[" << c.text << "]";
  }
}

// The defaults of 4 would show through if a written zero were taken for a missing part; 0:0/0 has
// to come back as four zeros.
TEST(ParseAddressTest, ReadsWhatFormatAddressWrites) {
  const NetAddress addresses[] = {{1, 2, 3, 0}, {2, 250, 10, 5}, {0, 0, 0, 0}, {65535, 1, 0, 9}};
  for (const NetAddress& address : addresses) {
    NetAddress back;
    EXPECT_TRUE(ParseAddress(FormatAddress(address), NetAddress{4, 4, 4, 4}, &back));
    EXPECT_EQ(back, address) << FormatAddress(address);
  }
}

TEST(NetAddressTest, AllZeroIsNotSet) {
  EXPECT_FALSE(NetAddress{}.IsSet());
  EXPECT_TRUE((NetAddress{0, 0, 0, 5}.IsSet()));
  EXPECT_TRUE((NetAddress{1, 0, 0, 0}.IsSet()));
}

// With a zero register the update yields the plain table entry for the byte, which is what the
// first three lines compare.
TEST(CrcTest, TableAndJamStrings) {
  EXPECT_EQ(Crc32Update(0, 0), 0u);
  EXPECT_EQ(Crc32Update(1, 0), 0x77073096u);
  EXPECT_EQ(Crc32Update(255, 0), 0x2D02EF8Du);
  EXPECT_EQ(JamStringCrc(""), 0xFFFFFFFFu);
  EXPECT_EQ(JamStringCrc("abc"), 0xCADBBE3Du);
  EXPECT_EQ(JamStringCrc("ABC"), 0xCADBBE3Du);
  EXPECT_EQ(JamStringCrc("Sysop Name"), JamStringCrc("sYSOP nAME"));
  // Not inverted: the complement of the usual CRC-32, whose check value is CBF43926.
  EXPECT_EQ(~JamStringCrc("123456789"), 0xCBF43926u);
  // Bytes above 127 keep their case.
  EXPECT_NE(JamStringCrc("\x8E"), JamStringCrc("\x84"));
}

// These are Julian day numbers. The differences pin the century rule: 2000 has a February 29,
// while in 1900 March 1 follows February 28 directly.
TEST(DayNumberTest, KnownDays) {
  EXPECT_EQ(DateToDayNumber(1994, 12, 25), 2449712);
  EXPECT_EQ(DateToDayNumber(1970, 1, 1), 2440588);
  EXPECT_EQ(DateToDayNumber(2000, 1, 1), 2451545);
  EXPECT_EQ(DateToDayNumber(2000, 3, 1) - DateToDayNumber(2000, 2, 29), 1);
  EXPECT_EQ(DateToDayNumber(1900, 3, 1) - DateToDayNumber(1900, 2, 28), 1);
  EXPECT_EQ(DayNumberToDate(2449712), (CalendarDate{1994, 12, 25}));
  EXPECT_EQ(DayNumberToDate(2451545), (CalendarDate{2000, 1, 1}));
}

// The expected number is counted up by one per calendar day and not recomputed, so a gap or a
// repeat at a month or year end stops the test at that date.
TEST(DayNumberTest, EveryDayFrom1970To2106GoesBothWays) {
  std::int32_t expected = DateToDayNumber(1970, 1, 1);
  for (int year = 1970; year <= 2106; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        ASSERT_EQ(DateToDayNumber(year, month, day), expected)
            << year << "-" << month << "-" << day;
        ASSERT_EQ(DayNumberToDate(expected), (CalendarDate{year, month, day})) << expected;
        ++expected;
      }
    }
  }
}

TEST(UnixTimeTest, KnownSeconds) {
  const DateTimeFields christmas{1994, 12, 25, 10, 30, 0};
  EXPECT_EQ(DateTimeFieldsToUnix(christmas), 788351400);
  EXPECT_EQ(UnixToDateTimeFields(788351400), christmas);
  EXPECT_EQ(DateTimeFieldsToUnix(DateTimeFields{1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(UnixToDateTimeFields(0), (DateTimeFields{1970, 1, 1, 0, 0, 0}));
  // The high word 0x1D99 holds year 14 after 1980, month 12, day 25; the low word 0x53C0 holds 10
  // hours, 30 minutes, 0 seconds.
  EXPECT_EQ(DosDateTimeToUnix(0x1D9953C0u), 788351400);
  // After 2038 the count wraps in 32 bits; read as unsigned it is still right.
  EXPECT_EQ(static_cast<std::uint32_t>(DateTimeFieldsToUnix(DateTimeFields{2079, 1, 1, 0, 0, 0})),
            3439756800u);
}

TEST(UnixTimeTest, FieldsGoBothWaysFrom1970To2037) {
  const std::int32_t last = DateTimeFieldsToUnix(DateTimeFields{2037, 12, 31, 23, 59, 59});
  // A step that is not a whole number of minutes, hours or days visits every kind of field.
  for (std::int64_t seconds = 0; seconds <= last; seconds += 86400 * 3 + 3661) {
    const auto s = static_cast<std::int32_t>(seconds);
    ASSERT_EQ(DateTimeFieldsToUnix(UnixToDateTimeFields(s)), s) << s;
  }
  // The steps of 262861 seconds do not land on the last second, so it is checked by itself.
  const DateTimeFields end = UnixToDateTimeFields(last);
  EXPECT_EQ(end, (DateTimeFields{2037, 12, 31, 23, 59, 59}));
}

TEST(CurrentDosDateTimeTest, ReadsTheClock) {
  kvot::testing::FakeClock clock(LocalDateTime{.year = 1994,
                                               .month = 12,
                                               .day = 25,
                                               .hour = 10,
                                               .minute = 30,
                                               .second = 15,
                                               .hundredths = 99});
  // The hundredths do not round the seconds up: 15.99 still gives 7 in the low five bits, not 8.
  EXPECT_EQ(CurrentDosDateTime(clock), 0x1D9953C7u);  // 15 seconds are kept as 7 two-second steps
}

}  // namespace
}  // namespace kvot::msg
