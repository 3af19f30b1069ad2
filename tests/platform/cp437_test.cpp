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
  EXPECT_EQ(UpperCase(std::string_view("Ma\x84"
                                       "bye 7")),
            "MA\x8E"
            "BYE 7");
}

}  // namespace
}  // namespace kvot
