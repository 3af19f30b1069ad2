#include "maintenance/pack_plan.h"

#include <gtest/gtest.h>

#include <vector>

#include "bbs_tree.h"

namespace kvot {
namespace {

using testing::DoorUser;
using testing::NamesOf;
using testing::Question;

QuestionSet Dropped(std::initializer_list<int> positions) {
  QuestionSet set;
  for (int q : positions) set.set(static_cast<std::size_t>(q));
  return set;
}

std::vector<int> TwoToThirty() {
  std::vector<int> positions;
  for (int q = 2; q <= 30; ++q) positions.push_back(q);
  return positions;
}

TEST(PackPlanTest, VotesMoveWithTheQuestionsAsTheFileClosesUp) {
  const struct {
    const char* name;
    int question_count;
    QuestionSet dropped;
    std::vector<int> from;  // new position p holds the old vote of from[p - 1]
  } cases[] = {
      {"nothing dropped", 3, {}, {1, 2, 3}},
      {"second of four dropped", 4, Dropped({2}), {1, 3, 4}},
      {"first and third of four", 4, Dropped({1, 3}), {2, 4}},
      {"all dropped", 2, Dropped({1, 2}), {}},
      {"no questions", 0, {}, {}},
      {"thirty, first dropped", 30, Dropped({1}), TwoToThirty()},
  };
  for (const auto& c : cases) {
    const QuestionPositions positions = PositionsAfterPacking(c.question_count, c.dropped);
    UserVoteRecord user = DoorUser("Alice");
    for (int q = 1; q <= 30; ++q) user.SetVote(q, static_cast<std::uint8_t>(100 + q));
    const UserVoteRecord remapped = RemapVotes(user, positions);
    for (int p = 1; p <= 30; ++p) {
      const std::size_t i = static_cast<std::size_t>(p - 1);
      const int expected = i < c.from.size() ? 100 + c.from[i] : 0;
      EXPECT_EQ(remapped.Vote(p), expected) << c.name << ", position " << p;
    }
    // Everything but the Votes is the user's record as it was.
    EXPECT_TRUE(
        std::equal(user.bytes().begin(), user.bytes().begin() + 37, remapped.bytes().begin()))
        << c.name;
  }
}

class PackPlanMatchTest : public ::testing::Test {
 protected:
  PackPlanMatchTest() : clock_({.year = 1995, .month = 6, .day = 15}) {}

  testing::FakeClock clock_;  // the day the questions start
};

TEST_F(PackPlanMatchTest, OnlyWhatThisRunMarkedGoesAndEverythingTheDoorWroteStays) {
  // As loaded: Zed (1), Gone (2), Amy (3); questions Old (1), Live (2).
  const QuestionRecord old_question = Question("Old", clock_);
  const std::vector<PurgedUser> purged = {{2, "Gone"}};
  const std::vector<MovedQuestion> moved = {{1, old_question}};

  // Since loading the door gave Live a vote, let Old's creator edit its subject, marked Amy's
  // record, appended a user who voted on Live and a third question, New.
  QuestionRecord old_now = old_question;
  old_now.SetSubject("Old, edited");
  QuestionRecord live_now = Question("Live", clock_);
  live_now.SetVoteCount(2, 7);
  const std::vector<QuestionRecord> questions_now = {old_now, live_now, Question("New", clock_)};
  const std::vector<UserVoteRecord> users_now = {DoorUser("Zed", {1, 2}), DoorUser("Gone", {1}),
                                                 DoorUser("Amy", {2}, /*deleted=*/2),
                                                 DoorUser("Bea", {2, 3})};

  const PackPlan plan = PlanPack(users_now, questions_now, purged, moved);

  ASSERT_EQ(plan.questions.size(), 2u);
  EXPECT_EQ(plan.questions[0].Subject(), "Live");
  EXPECT_EQ(plan.questions[0].VoteCount(2), 7);  // the door's vote is kept
  EXPECT_EQ(plan.questions[1].Subject(), "New");
  EXPECT_EQ(plan.dropped_questions, Dropped({1}));
  EXPECT_EQ(plan.dropped_users, (std::vector<std::uint32_t>{2, 3}));
  // Kept users in name order, their votes on Live and New moved down by one.
  EXPECT_EQ(NamesOf(plan.users), (std::vector<std::string>{"Bea", "Zed"}));
  EXPECT_EQ(plan.users[0].Vote(1), 0x12);
  EXPECT_EQ(plan.users[0].Vote(2), 0x13);
  EXPECT_EQ(plan.users[0].Vote(3), 0);
  EXPECT_EQ(plan.users[1].Vote(1), 0x12);
  EXPECT_EQ(plan.users[1].Vote(2), 0);
  // Where each user read went: Zed second, Bea first, Gone and Amy nowhere.
  EXPECT_EQ(plan.user_positions, (std::vector<std::uint16_t>{2, 0, 0, 1}));

  // A journal of the first layout carries no maps: they are worked out again from the images.
  PackImage image;
  image.users = EncodeRecords(plan.users);
  image.questions = EncodeRecords(plan.questions);
  image.users_before = EncodeRecords(users_now);
  image.questions_before = EncodeRecords(questions_now);
  ASSERT_TRUE(WorkOutMaps(&image));
  EXPECT_EQ(image.question_map, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(image.user_map, plan.user_positions);
  // Images that no pack can have made do not fit.
  PackImage tampered = image;
  tampered.users[5] ^= 0x20;  // a name no user read has
  EXPECT_FALSE(WorkOutMaps(&tampered));
  tampered = image;
  std::swap_ranges(tampered.questions.begin(), tampered.questions.begin() + QuestionRecord::kSize,
                   tampered.questions.begin() + QuestionRecord::kSize);  // out of their order
  EXPECT_FALSE(WorkOutMaps(&tampered));
}

TEST_F(PackPlanMatchTest, AMarkIsMatchedByItsPositionAndItsIdentity) {
  const QuestionRecord asked = Question("Modems", clock_);
  QuestionRecord reworded = asked;
  reworded.SetQuestionText("Which modem now?");
  QuestionRecord restarted = asked;
  restarted.SetStartDate(asked.StartDate() + 1);
  QuestionRecord retitled = asked;
  retitled.SetSubject("Modems 2");
  QuestionRecord recreated = asked;
  recreated.SetCreatedBy("Someone Else");
  // A vote or an answer since the report: the report no longer shows what the question has.
  QuestionRecord voted = asked;
  voted.SetVoteCount(1, 99);
  QuestionRecord answered = asked;
  answered.SetAnswerCount(3);
  answered.SetAnswer(3, "Carrier pigeon");
  const struct {
    const char* name;
    std::vector<QuestionRecord> questions_now;
    std::uint32_t moved_position;
    bool dropped;
  } cases[] = {
      {"same question", {asked}, 1, true},
      {"its text edited by its creator", {reworded}, 1, true},
      {"its subject edited by its creator", {retitled}, 1, true},
      {"with a vote since the report", {voted}, 1, false},
      {"with an answer since the report", {answered}, 1, false},
      {"another start day", {restarted}, 1, false},
      {"another creator", {recreated}, 1, false},
      {"mark for a position past the file", {asked}, 2, false},
  };
  for (const auto& c : cases) {
    const PackPlan plan = PlanPack({}, c.questions_now, {}, {{c.moved_position, asked}});
    EXPECT_EQ(plan.questions.empty(), c.dropped) << c.name;
  }

  const struct {
    const char* name;
    std::string name_now;
    std::uint32_t purged_position;
    bool dropped;
  } users[] = {
      {"same name", "Gone", 1, true},
      {"another user at that position", "Other", 1, false},
      {"same name, another position", "Gone", 2, false},
  };
  for (const auto& c : users) {
    const PackPlan plan =
        PlanPack({DoorUser(c.name_now), DoorUser("Zed")}, {}, {{c.purged_position, "Gone"}}, {});
    EXPECT_EQ(plan.users.size(), c.dropped ? 1u : 2u) << c.name;
  }
}

}  // namespace
}  // namespace kvot
