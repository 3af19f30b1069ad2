/*
 * Checks that a user's votes follow their questions when marked ones are packed away. Each case
 * turns a list of Deleted bytes into a question table, derives the position map from it, and
 * remaps one user's votes through that map.
 */
#include <gtest/gtest.h>

#include <vector>

#include "maintenance/task4_pack_files.h"

namespace kvot {
namespace {

QuestionTable QuestionsMarked(const std::vector<std::uint8_t>& deleted) {
  QuestionTable table;
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    table.At(static_cast<int>(i + 1)).SetDeleted(deleted[i]);
  }
  table.set_count(static_cast<int>(deleted.size()));
  return table;
}

// With all thirty positions in use, removing the first moves every later vote down by one and
// leaves position 30 empty.
std::vector<std::uint8_t> FirstOfThirtyRemoved() {
  std::vector<std::uint8_t> deleted(30, 0);
  deleted[0] = 1;
  return deleted;
}

std::vector<int> TwoToThirty() {
  std::vector<int> positions;
  for (int q = 2; q <= 30; ++q) positions.push_back(q);
  return positions;
}

TEST(PackFilesTest, VotesMoveWithTheQuestionsAsTheFileClosesUp) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> deleted;  // Deleted of questions 1 .. Q
    std::vector<int> from;              // new position p holds the old vote of from[p - 1]
  } cases[] = {
      {"nothing removed", {0, 0, 0}, {1, 2, 3}},
      {"second of four removed", {0, 1, 0, 0}, {1, 3, 4}},
      {"any nonzero Deleted removes", {2, 0, 0xFF, 0}, {2, 4}},
      {"all removed", {1, 1}, {}},
      {"no questions", {}, {}},
      {"thirty, first removed", FirstOfThirtyRemoved(), TwoToThirty()},
  };
  for (const auto& c : cases) {
    const QuestionPositions positions = PositionsAfterPacking(QuestionsMarked(c.deleted));
    UserVoteRecord user;
    user.SetUserName("Alice");
    // Votes 101 to 130 are distinct and nonzero, so a result names the question it came from and
    // cannot pass for a cleared vote.
    for (int q = 1; q <= 30; ++q) user.SetVote(q, static_cast<std::uint8_t>(100 + q));
    const UserVoteRecord remapped = RemapVotes(user, positions);
    for (int p = 1; p <= 30; ++p) {
      const std::size_t i = static_cast<std::size_t>(p - 1);
      // With the second of four removed, position 2 expects 103 and position 4 expects 0, as do
      // the positions past the old count.
      const int expected = i < c.from.size() ? 100 + c.from[i] : 0;
      EXPECT_EQ(remapped.Vote(p), expected) << c.name << ", position " << p;
    }
    // Everything but the Votes is the user's record as it was.
    EXPECT_TRUE(
        std::equal(user.bytes().begin(), user.bytes().begin() + 37, remapped.bytes().begin()))
        << c.name;
  }
}

}  // namespace
}  // namespace kvot
