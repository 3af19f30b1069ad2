/*
 * Feeds a ChecksumSet and a std::set the same values, then requires both to agree on size and on
 * membership, for inserted values and for fresh ones. An empty set must deny even 0 and all ones.
 */
#include "maintenance/checksum_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kvot {
namespace {

TEST(ChecksumSetTest, HoldsExactlyTheInsertedValuesAndGrowsPastItsReservation) {
  ChecksumSet set(4);
  std::set<std::uint32_t> reference;
  std::mt19937 random(11);
  for (int i = 0; i < 5000; ++i) {
    // Few distinct values, so duplicates are common; 0 and ~0 are ordinary values.
    const std::uint32_t value = i % 3 == 0 ? random() % 64 : random();
    set.Insert(value);
    reference.insert(value);
  }
  set.Insert(0);
  set.Insert(0xFFFFFFFFu);
  reference.insert(0);
  reference.insert(0xFFFFFFFFu);
  EXPECT_EQ(set.size(), reference.size());
  for (std::uint32_t value : reference) EXPECT_TRUE(set.Contains(value)) << value;
  // The generator runs on, so nearly all of these values are absent; a chance repeat still passes,
  // since the reference decides.
  for (int i = 0; i < 5000; ++i) {
    const std::uint32_t value = random();
    EXPECT_EQ(set.Contains(value), reference.contains(value)) << value;
  }
}

TEST(ChecksumSetTest, AnEmptySetHoldsNothing) {
  const ChecksumSet set;
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.Contains(0));
  EXPECT_FALSE(set.Contains(0xFFFFFFFFu));
}

}  // namespace
}  // namespace kvot
