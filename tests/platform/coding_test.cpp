/*
 * Pins the byte layout of stored numbers and of strings that carry their length in the first byte.
 */
#include "platform/coding.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvot {
namespace {

TEST(CodingTest, FixedWidthNumbersAreLittleEndianByteByByte) {
  std::uint8_t bytes[4] = {};
  EncodeFixed16(bytes, 0x1234);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(DecodeFixed16(bytes), 0x1234);

  EncodeFixed32(bytes, 0xA1B2C3D4u);
  EXPECT_EQ(bytes[0], 0xD4);
  EXPECT_EQ(bytes[1], 0xC3);
  EXPECT_EQ(bytes[2], 0xB2);
  EXPECT_EQ(bytes[3], 0xA1);
  EXPECT_EQ(DecodeFixed32(bytes), 0xA1B2C3D4u);
}

TEST(CodingTest, SettingAShorterStringKeepsTheOldTail) {
  // Capacity 10 needs 11 bytes, the length byte included. Writing "xy" touches bytes 0 to 2 only,
  // so byte 3 still holds the C.
  std::vector<std::uint8_t> field(11, 0);
  SetPString(field, 0, 10, "ABCDEFGH");
  SetPString(field, 0, 10, "xy");
  EXPECT_EQ(field[0], 2);
  EXPECT_EQ(GetPString(field, 0, 10), "xy");
  EXPECT_EQ(field[3], 'C');  // the remains of the longer value stay
  EXPECT_EQ(field[8], 'H');
}

TEST(CodingTest, StringsAreCutToTheirCapacity) {
  std::vector<std::uint8_t> field(6, 0);
  SetPString(field, 0, 5, "ABCDEFGH");
  EXPECT_EQ(field[0], 5);
  EXPECT_EQ(GetPString(field, 0, 5), "ABCDE");
}

TEST(CodingTest, ADamagedLengthByteNeverReadsPastTheField) {
  // The length byte claims 200 characters, but the capacity of 3 limits the read, which must stop
  // before the 0xEE.
  std::vector<std::uint8_t> record = {200, 'a', 'b', 'c', 0xEE};
  EXPECT_EQ(GetPString(record, 0, 3), "abc");
}

}  // namespace
}  // namespace kvot
