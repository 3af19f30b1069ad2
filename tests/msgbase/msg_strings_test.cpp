/*
 * Pins down the edge cases of the string helpers: path separators, conversion between numbers and
 * text, ASCII case, stripping and word extraction. Most tests walk a table of inputs and print the
 * input when a row fails.
 */
#include "msgbase/msg_strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kvot::msg {
namespace {

TEST(AddBackslashTest, AppendsTheSeparatorThePathUses) {
  // An empty path stays empty, as a lone separator would name the root. A path with neither
  // separator nor drive colon, such as "msg", gets the slash.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"C:\\RA\\MSG", "C:\\RA\\MSG\\"},
      {"C:\\RA\\MSG\\", "C:\\RA\\MSG\\"},
      {"C:", "C:\\"},
      {"MSG\\HUDSON", "MSG\\HUDSON\\"},
      {"/srv/bbs/msg", "/srv/bbs/msg/"},
      {"/srv/bbs/msg/", "/srv/bbs/msg/"},
      {"msg", "msg/"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    AddBackslash(path);
    EXPECT_EQ(path, c.expected) << c.path;
    EXPECT_EQ(WithBackslash(c.path), c.expected) << c.path;
  }
}

TEST(StrToLongTest, Conversions) {
  // Text that is no number and text out of range both give 0, so a caller cannot tell them from a
  // real "0".
  const struct {
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"  12 ", 12},
      {"12a", 0},
      {"-5", -5},
      {"+7", 7},
      {"007", 7},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"1 2", 0},
      {"\t12", 0},  // only blanks are removed
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToLong(c.text), c.expected) << "[" << c.text << "]";
}

TEST(LongToStrTest, PlainDecimal) {
  EXPECT_EQ(LongToStr(0), "0");
  EXPECT_EQ(LongToStr(-5), "-5");
  EXPECT_EQ(LongToStr(123456), "123456");
  EXPECT_EQ(LongToStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(CaseTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperStr("abc xyz \x84\x81 1;"), "ABC XYZ \x84\x81 1;");
  EXPECT_EQ(LowerAsciiChar('A'), 'a');
  EXPECT_EQ(LowerAsciiChar('Z'), 'z');
  // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII and catch a range that is off by one.
  EXPECT_EQ(LowerAsciiChar('@'), '@');
  EXPECT_EQ(LowerAsciiChar('['), '[');
  EXPECT_EQ(LowerAsciiChar('\x8E'), '\x8E');
}

TEST(StripTest, RemovesOnlyTheGivenCharacter) {
  EXPECT_EQ(StripLeading("  a b  ", ' '), "a b  ");
  EXPECT_EQ(StripTrailing("  a b  ", ' '), "  a b");
  EXPECT_EQ(StripBoth("  a b  ", ' '), "a b");
  EXPECT_EQ(StripBoth("00100", '0'), "1");
  EXPECT_EQ(StripBoth("\t a \t", ' '), "\t a \t");
  EXPECT_EQ(StripBoth("    ", ' '), "");
  EXPECT_EQ(StripBoth("", ' '), "");
}

TEST(ExtractWordTest, Words) {
  const std::string intl = "\x01INTL 2:250/10 1:2/3";
  // Words count from 1. A semicolon ends a word and stays at the front of the next one; of two in
  // a row only the second is kept, so "c;;d" goes on with ";d". A semicolon with only blanks after
  // it makes no word.
  const struct {
    std::string text;
    std::size_t n;
    std::string expected;
  } cases[] = {
      {intl, 1, "\x01INTL"},
      {intl, 2, "2:250/10"},
      {intl, 3, "1:2/3"},
      {intl, 4, ""},
      {"AREA;NAME", 1, "AREA"},
      {"AREA;NAME", 2, ";NAME"},
      {"  a\tb ;c;;d", 1, "a"},
      {"  a\tb ;c;;d", 2, "b"},
      {"  a\tb ;c;;d", 3, ";c"},
      {"  a\tb ;c;;d", 4, ";d"},
      {";first", 1, ";first"},
      {"one two", 0, ""},
      {"", 1, ""},
      {" ; \t ", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractWord(c.text, c.n), c.expected) << "[" << c.text << "] " << c.n;
  }
}

}  // namespace
}  // namespace kvot::msg
