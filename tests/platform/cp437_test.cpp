#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(Cp437CaseTest, LettersWithBothFormsInTheCodePageChangeCase) {
  const struct {
    std::uint8_t lower;
    std::uint8_t upper;
    const char* name;
  } pairs[] = {{'a', 'A', "a"},           {'z', 'Z', "z"},          {0x81, 0x9A, "u umlaut"},
               {0x82, 0x90, "e acute"},   {0x84, 0x8E, "a umlaut"}, {0x86, 0x8F, "a ring"},
               {0x87, 0x80, "c cedilla"}, {0x91, 0x92, "ae"},       {0x94, 0x99, "o umlaut"},
               {0xA4, 0xA5, "n tilde"}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(UpperCase(pair.lower), pair.upper) << pair.name;
    EXPECT_EQ(LowerCase(pair.upper), pair.lower) << pair.name;
    // Converting a letter that already has the wanted case must leave it alone.
    EXPECT_EQ(UpperCase(pair.upper), pair.upper) << pair.name;
    EXPECT_EQ(LowerCase(pair.lower), pair.lower) << pair.name;
  }
}

TEST(Cp437CaseTest, EveryOtherByteStaysAsItIs) {
  // Small letters whose capitals CP437 lacks, and a digit, a blank and box characters.
  for (int c : {0x83, 0x85, 0xA0, 0xE1, int{'7'}, int{' '}, 0xB3, 0xC4, 0x00, 0xFF}) {
    EXPECT_EQ(UpperCase(static_cast<std::uint8_t>(c)), c) << c;
    EXPECT_EQ(LowerCase(static_cast<std::uint8_t>(c)), c) << c;
  }
  // The literals are split after the escapes because a hex escape takes in every hex digit that
  // follows, and the b of "bye" is one.
  EXPECT_EQ(UpperCase(std::string_view("Ma\x84"
                                       "bye 7")),
            "MA\x8E"
            "BYE 7");
}

TEST(Cp437Test, AsciiStandInsOutsideAUtf8Locale) {
  const struct {
    std::uint8_t byte;
    char ascii;
  } cases[] = {
      {'A', 'A'},  {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xD5, '+'}, {0xBE, '+'},
      {0xC5, '+'}, {0xB1, '#'}, {0xDB, '#'}, {0x84, 'a'}, {0x8E, 'A'}, {0x94, 'o'}, {0xA4, 'n'},
      {0x9A, 'U'}, {0xE1, 'B'}, {0xF8, 'o'}, {0x00, ' '}, {0x10, '>'}, {0x1E, '^'}, {0xFF, ' '},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.byte), c.ascii) << std::hex << int{c.byte};
  // Control bytes and 0xFF must also become something from 0x20 to 0x7E, as a raw control byte
  // could move the cursor or upset the display.
  for (int byte = 0; byte < 0x100; ++byte) {
    const char ascii = Cp437ToAscii(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << std::hex << byte;
  }
  // The string form gives one ASCII character per byte, so column positions are kept.
  EXPECT_EQ(Cp437ToAscii("\xD5\xCD\xB8 J\x94rg"), "+=+ Jorg");
}

}  // namespace
}  // namespace kvot
