/*
 * Checks the name checksum, the user record layouts and the index record for Remote Access 1.11
 * and 2.00. Most expected values are fixed numbers, bytes or offsets, so a change of the on-disk
 * format makes a test fail. One template checks both user record types, given the offset of their
 * flags. Some checksum tests compare two results instead, to show which characters of a name
 * count.
 */
#include "shared/ra_user_files.h"

#include <gtest/gtest.h>

#include "record_layout.h"

namespace kvot {
namespace {

TEST(NameCrc32Test, BothVersions) {
  EXPECT_EQ(NameCrc32("ABC", kRemoteAccess200), 0x5C7CFCB7u);
  EXPECT_EQ(NameCrc32("ABC", kRemoteAccess111), 0x7348C64Cu);
  EXPECT_EQ(NameCrc32("abc", kRemoteAccess200), 0x5C7CFCB7u);
  EXPECT_EQ(NameCrc32("abc", kRemoteAccess111), 0x7348C64Cu);
  // With nothing to hash the start value comes back without a final inversion; 1.11 does not feed
  // the zero length byte either.
  EXPECT_EQ(NameCrc32("", kRemoteAccess200), 0xFFFFFFFFu);
  EXPECT_EQ(NameCrc32("", kRemoteAccess111), 0xFFFFFFFFu);
}

TEST(NameCrc32Test, Cp437LettersAreUpperCased) {
  EXPECT_EQ(NameCrc32("\x84", kRemoteAccess200), NameCrc32("\x8E", kRemoteAccess200));
  // 0x81 and 0x9A are the small and capital u umlaut of code page 437. The r and R after them are
  // no hex digits, so each escape ends there.
  EXPECT_EQ(NameCrc32("J\x81rgen", kRemoteAccess200), NameCrc32("J\x9ARGEN", kRemoteAccess200));
  EXPECT_EQ(RaUpperCase(0xA4), 0xA5);
  EXPECT_EQ(RaUpperCase(0x90), 0x90);
}

TEST(NameCrc32Test, OnlyTheFirst35CharactersCount) {
  const std::string name(35, 'A');
  EXPECT_EQ(NameCrc32(name + "B", kRemoteAccess200), NameCrc32(name, kRemoteAccess200));
}

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

template <class Record>
void ExpectUserLayout(std::size_t flags_offset) {
  using testing::Text;
  using Row = testing::FieldLayout<Record>;
  std::vector<Row> rows = {testing::StringLayout<Record>(
      "Name", 0, 35, [](Record& r, const std::string& name) { r.SetName(name); },
      [](const Record& r) { return r.Name(); })};
  // The four values 0x11, 0x22, 0x33 and 0x44 differ, so no set can pass for another. Set 3 of the
  // 1.11 record is expected at 118 + 3 = 121.
  for (int set = 0; set < 4; ++set) {
    const auto flags = static_cast<std::uint8_t>(0x11 * (set + 1));
    rows.push_back(Row{"Flags",
                       flags_offset + static_cast<std::size_t>(set),
                       {flags},
                       [set, flags](Record& r) { r.SetFlags(set, flags); },
                       [set](const Record& r) { return Text(r.Flags(set)); },
                       std::to_string(flags)});
  }
  testing::ExpectLayout<Record>(rows);
  Record record;
  // Sets run from 0 to 3, so 4 is the first index out of range.
  EXPECT_THROW(record.Flags(4), RangeCheckError);
}

TEST(BbsUserRecordTest, NameAndFlagsOfBothVersions) {
  EXPECT_EQ(Ra111UserRecord::kSize, 156u);
  ExpectUserLayout<Ra111UserRecord>(118);
  EXPECT_EQ(Ra200UserRecord::kSize, 1014u);
  ExpectUserLayout<Ra200UserRecord>(434);
  EXPECT_EQ(BbsUserRecordSize(kRemoteAccess111), 156);
  EXPECT_EQ(BbsUserRecordSize(kRemoteAccess200), 1014);
  EXPECT_EQ(BbsUserRecordSize(0), 0);
  EXPECT_EQ(BbsUserRecordSize(3), 0);
}

TEST(BbsUserRecordTest, FlagsAreMergedNeverCleared) {
  const struct {
    std::uint8_t flags, wanted, result;
    bool changed;
  } cases[] = {
      {0x05, 0x0C, 0x0D, true},  {0x05, 0x04, 0x05, false}, {0x00, 0x00, 0x00, false},
      {0xFF, 0x80, 0xFF, false}, {0x00, 0xFF, 0xFF, true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so that a call that leaves it alone fails.
    bool changed = !c.changed;
    EXPECT_EQ(MergeFlagByte(c.flags, c.wanted, &changed), c.result)
        << int(c.flags) << "+" << int(c.wanted);
    EXPECT_EQ(changed, c.changed) << int(c.flags) << "+" << int(c.wanted);
  }

  Ra200UserRecord record;
  record.SetFlags(0, 0x01);
  record.SetFlags(2, 0x40);
  EXPECT_FALSE(record.MergeFlags({0x01, 0x00, 0x40, 0x00}));
  // Only set 3 gains a bit; the 0x00 wanted for set 2 must not clear its 0x40.
  EXPECT_TRUE(record.MergeFlags({0x01, 0x00, 0x00, 0x80}));
  EXPECT_EQ(record.Flags(3), 0x80);
  EXPECT_EQ(record.Flags(2), 0x40);  // kept
}

TEST(UserIndexRecordTest, ChecksumsAreLittleEndianAtZeroAndFour) {
  UserIndexRecord record;
  record.SetNameCrc(0x5C7CFCB7u);
  record.SetHandleCrc(0x01020304u);
  EXPECT_EQ(std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()),
            (std::vector<std::uint8_t>{0xB7, 0xFC, 0x7C, 0x5C, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(record.NameCrc(), 0x5C7CFCB7u);
  EXPECT_EQ(record.HandleCrc(), 0x01020304u);
}

TEST(NameCrc32Test, Version111FeedsTheLengthAndAllButTheLastCharacter) {
  // For ABCD, 1.11 hashes 0x04 'A' 'B' 'C': the same as 2.0 does for those four bytes.
  const std::string length_and_abc = {'\x04', 'A', 'B', 'C'};
  EXPECT_EQ(NameCrc32("ABCD", kRemoteAccess111), NameCrc32(length_and_abc, kRemoteAccess200));
  EXPECT_NE(NameCrc32("ABCD", kRemoteAccess111), NameCrc32(length_and_abc + "D", kRemoteAccess200));
  // Both hash 0x04 'A' 'B' 'C', so names of equal length that differ only in the last character
  // share a checksum.
  EXPECT_EQ(NameCrc32("ABCD", kRemoteAccess111), NameCrc32("ABCE", kRemoteAccess111));
}

}  // namespace
}  // namespace kvot
