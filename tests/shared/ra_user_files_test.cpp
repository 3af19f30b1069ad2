#include "shared/ra_user_files.h"

#include <gtest/gtest.h>

namespace kvot {
namespace {

TEST(NameCrc32Test, BothVersions) {
  EXPECT_EQ(NameCrc32("ABC", kRemoteAccess200), 0x5C7CFCB7u);
  EXPECT_EQ(NameCrc32("ABC", kRemoteAccess111), 0x7348C64Cu);
  EXPECT_EQ(NameCrc32("abc", kRemoteAccess200), 0x5C7CFCB7u);
  EXPECT_EQ(NameCrc32("abc", kRemoteAccess111), 0x7348C64Cu);
  EXPECT_EQ(NameCrc32("", kRemoteAccess200), 0xFFFFFFFFu);
  EXPECT_EQ(NameCrc32("", kRemoteAccess111), 0xFFFFFFFFu);
}

TEST(NameCrc32Test, Cp437LettersAreUpperCased) {
  EXPECT_EQ(NameCrc32("\x84", kRemoteAccess200), NameCrc32("\x8E", kRemoteAccess200));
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
