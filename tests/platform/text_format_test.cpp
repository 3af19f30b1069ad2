/*
 * Checks the padding helpers: CenterText only adds spaces, while the other two return exactly the
 * width asked for.
 */
#include "platform/text_format.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(TextFormatTest, Centring) {
  // An odd space goes to the right: "ab" in 7 columns has 2 before it and 3 after.
  const struct {
    const char* text;
    std::size_t width;
    const char* expected;
  } cases[] = {
      {"ab", 7, "  ab   "},
      {"abc", 7, "  abc  "},
      {"abcdefg", 7, "abcdefg"},
      {"abcdefghij", 7, "abcdefghij"},  // never cut
      {"", 3, "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(CenterText(c.text, c.width), c.expected) << c.text;
  // The maintenance title in the header window's 78 columns.
  const std::string title = CenterText("The Votaris Maintenance Utility 1.10", 78);
  EXPECT_EQ(title.size(), 78u);
  // The title has 36 characters, so (78 - 36) / 2 = 21 spaces precede it.
  EXPECT_EQ(title.find('T'), 21u);
}

TEST(TextFormatTest, PadLeftAndRight) {
  // Text that is too long loses its end, even when padding goes on the left.
  EXPECT_EQ(PadLeftWith("12345", '0', 2), "12");
  EXPECT_EQ(PadLeftWith("7", '0', 3), "007");
  EXPECT_EQ(PadLeftWith("abc", ' ', 3), "abc");
  EXPECT_EQ(PadLeftWith("", '*', 2), "**");
  EXPECT_EQ(PadRightWith("ab", '.', 4), "ab..");
  EXPECT_EQ(PadRightWith("abcdef", '.', 4), "abcd");
  EXPECT_EQ(PadRightWith("abc", '.', 0), "");
}

}  // namespace
}  // namespace kvot
