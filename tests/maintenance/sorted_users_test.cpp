/*
 * Checks the sort of the user table, the lookup by name in the sorted table, and the filter that
 * can rule a name out before a lookup. TableOf writes names at positions counted from 1 and tags
 * each record with where it started, so that Tags can show how a sort moved records whose names
 * are equal. FindUser gets tables already in byte order, either written that way or put through
 * MergeSortUsers first. The larger tests use fixed seeds, so a failure repeats.
 */
#include "maintenance/sorted_users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kvot {
namespace {

// A table of users in the given order; each carries its original position as a tag in Votes[30].
UserTable TableOf(const std::vector<std::string>& names) {
  UserTable table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    UserVoteRecord& user = table.At(static_cast<int>(i + 1));
    user.SetUserName(names[i]);
    // The tag is one byte, so it is unique only up to 255 names. The filter test builds 300, which
    // works because it reads no tags.
    user.SetVote(30, static_cast<std::uint8_t>(i + 1));
  }
  // The tests take the sort's upper bound from UserCount, and Tags loops up to it, so it has to
  // match the number of names written.
  table.set_count(static_cast<int>(names.size()));
  return table;
}

std::vector<int> Tags(const UserTable& table) {
  std::vector<int> tags;
  for (int i = 1; i <= table.UserCount(); ++i) tags.push_back(table.At(i).Vote(30));
  return tags;
}

// The result only points into the string, so it must not be kept after the string is gone; a
// temporary lasts until the end of the call it is passed to.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// For Zed, Amy, Zed, Zed the left half sorts to 2, 1 and the right half to 4, 3; merging takes
// Amy, then the right half's Zeds, then the left one: 2, 4, 3, 1.
TEST(MergeSortUsersTest, OrdersByBytesWithEqualNamesFromTheRightRunFirst) {
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::vector<int> order;  // original positions, in the sorted order
  } cases[] = {
      {"one entry", {"Zed"}, {1}},
      {"plain", {"Carol", "Alice", "Bob"}, {2, 3, 1}},
      {"prefix is less", {"abc", "a", "ab"}, {2, 3, 1}},
      {"case-sensitive bytes", {"alice", "Bob", "ALICE"}, {3, 2, 1}},
      {"bytes are unsigned", {"\x80", "z"}, {2, 1}},
      {"two equal", {"Zed", "Zed"}, {2, 1}},
      {"equal names among others", {"Zed", "Amy", "Zed", "Zed"}, {2, 4, 3, 1}},
      {"empty names first", {"b", "", "a"}, {2, 3, 1}},
  };
  for (const auto& c : cases) {
    UserTable table = TableOf(c.names);
    MergeSortUsers(table, 1, table.UserCount());
    EXPECT_EQ(Tags(table), c.order) << c.name;
  }
}

TEST(MergeSortUsersTest, AFullTableComesOutWithEqualNamesInReverseFileOrder) {
  // Every merge puts the later run's equal names first, so equal names end up in reverse file
  // order: the same as a stable sort of the reversed table.
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < UserTable::kPositions; ++i) {
    // Twenty possible names for a thousand users guarantee long runs of equal names.
    names.push_back(std::string(1, static_cast<char>('A' + random() % 20)));
  }
  UserTable table;
  for (int i = 0; i < UserTable::kPositions; ++i) {
    table.At(i + 1).SetUserName(names[static_cast<std::size_t>(i)]);
    // An index up to 999 does not fit in one vote byte, so it is split in two: 999 is stored as 3
    // and 231, and read back as 3 * 256 + 231.
    table.At(i + 1).SetVote(1, static_cast<std::uint8_t>(i >> 8));
    table.At(i + 1).SetVote(2, static_cast<std::uint8_t>(i & 0xFF));
  }
  table.set_count(UserTable::kPositions);
  std::vector<int> expected(UserTable::kPositions);
  // Starting from falling indices makes the stable sort keep equal names in reverse: a name held
  // at 4 and 700 comes out as 700, 4.
  for (int i = 0; i < UserTable::kPositions; ++i) expected[static_cast<std::size_t>(i)] = 999 - i;
  std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
    return names[static_cast<std::size_t>(a)] < names[static_cast<std::size_t>(b)];
  });

  MergeSortUsers(table, 1, UserTable::kPositions);
  for (int i = 1; i <= UserTable::kPositions; ++i) {
    const int original = table.At(i).Vote(1) << 8 | table.At(i).Vote(2);
    ASSERT_EQ(original, expected[static_cast<std::size_t>(i - 1)]) << "position " << i;
  }
}

TEST(MergeSortUsersTest, PositionsOutsideTheTableAreRangeErrors) {
  UserTable table;
  // The table has 1000 positions, so 1001 is the first one past its end. An upper bound of 0, as
  // for an empty table, is an empty range and must not throw.
  EXPECT_THROW(MergeSortUsers(table, 1, 1001), RangeCheckError);
  EXPECT_NO_THROW(MergeSortUsers(table, 1, 0));
}

TEST(FindUserTest, FindsExactNamesOnlyAndTheFirstOfEqualNames) {
  // The order matters, as TableOf does not sort. "Bobb" falls between "Bob" and "Bobby", so a
  // lookup that accepted a prefix or a neighbour would fail; position 0 means not found.
  const UserTable table = TableOf({"Alice", "Bob", "Bob", "Bobby", "Carol"});
  const struct {
    std::string name;
    int position;
  } cases[] = {
      {"Alice", 1}, {"Bob", 2},   {"Bobby", 4}, {"Carol", 5}, {"bob", 0}, {"BOB", 0},
      {"Bo", 0},    {"Aaron", 0}, {"Bobb", 0},  {"Zed", 0},   {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindUser(table, Bytes(c.name), QuestionSet()).position, c.position) << c.name;
  }
}

TEST(FindUserTest, SmallTables) {
  const UserTable one = TableOf({"Alice"});
  EXPECT_EQ(FindUser(one, Bytes("Alice"), QuestionSet()).position, 1);
  EXPECT_EQ(FindUser(one, Bytes("Bob"), QuestionSet()).position, 0);
  const UserTable none = TableOf({});
  EXPECT_EQ(FindUser(none, Bytes(""), QuestionSet()).position, 0);
}

TEST(FindUserTest, NamesAreTakenToThirtyFiveCharacters) {
  const std::string name(35, 'N');
  const UserTable table = TableOf({name});
  EXPECT_EQ(FindUser(table, Bytes(name + "XYZ"), QuestionSet()).position, 1);
}

TEST(FindUserTest, MissingSetHoldsTheMandatoryQuestionsNotVotedOn) {
  UserTable table = TableOf({"Alice"});
  table.At(1).SetVote(1, 0xFF);  // any nonzero value is a vote
  table.At(1).SetVote(4, 1);
  QuestionSet mandatory;
  // Of the mandatory 1, 3, 4 and 30, the user has votes at 1, 4 and 30, which leaves only 3.
  mandatory.set(1).set(3).set(4).set(30);
  const FoundUser found = FindUser(table, Bytes("Alice"), mandatory);
  EXPECT_EQ(found.position, 1);
  // Votes[30] holds the tag, so 30 counts as voted.
  EXPECT_EQ(found.missing, QuestionSet().set(3));
  // An unknown user also gets an empty set, so only the position tells them from a user who has
  // voted on everything mandatory.
  EXPECT_TRUE(FindUser(table, Bytes("Bob"), mandatory).missing.none());
}

TEST(UserNameFilterTest, NeverRulesOutANameThatFindUserFinds) {
  std::mt19937 random(3);
  auto random_name = [&] {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 5);
    // One to five letters out of four allow 1364 names, few enough that lookups hit the 300 in the
    // table and many enough that others miss.
    for (int i = 0; i < length; ++i) name += static_cast<char>('a' + random() % 4);
    return name;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(random_name());
  UserTable table = TableOf(names);
  MergeSortUsers(table, 1, table.UserCount());
  const UserNameFilter filter(table);
  int ruled_out = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = random_name();
    const bool found = FindUser(table, Bytes(name), QuestionSet()).position != 0;
    if (found) {
      EXPECT_TRUE(filter.MayHold(Bytes(name))) << name;
    }
    if (!filter.MayHold(Bytes(name))) ++ruled_out;
  }
  // Without this, a filter that answers true to everything would pass.
  EXPECT_GT(ruled_out, 0);  // names absent from the table are mostly ruled out
  // Like FindUser, the filter takes names to 35 characters.
  const std::string long_name(35, 'L');
  const UserTable long_table = TableOf({long_name});
  EXPECT_TRUE(UserNameFilter(long_table).MayHold(Bytes(long_name + "tail")));
}

}  // namespace
}  // namespace kvot
