// What the recovery makes of a stopped pack: how each data file stands against the journal's two
// images, and the files that finishing the pack leaves, with the door's writes since the stop.
#include "maintenance/recovery_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bbs_tree.h"
#include "maintenance/pack_plan.h"

namespace kvot {
namespace {

using testing::DoorUser;
using testing::NamesOf;
using testing::Question;

std::vector<std::string> SubjectsOf(const std::vector<QuestionRecord>& questions) {
  std::vector<std::string> subjects;
  for (const QuestionRecord& question : questions) subjects.push_back(question.Subject());
  return subjects;
}

// The positions a user voted on.
std::vector<int> VotedOn(const UserVoteRecord& user) {
  std::vector<int> positions;
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    if (user.Vote(q) != 0) positions.push_back(q);
  }
  return positions;
}

class RecoveryPlanTest : public ::testing::Test {
 protected:
  RecoveryPlanTest() : clock_({.year = 1995, .month = 6, .day = 15}) {
    // As the pack step read them: Zed voted on Expired A, Modems and Pizza, Eve (purged) on
    // Expired A, Alice on Expired B and Pizza; Gone is a question the door had marked.
    users_before_ = {DoorUser("Zed Zimmer", {1, 2, 4}), DoorUser("Eve Departed", {1}),
                     DoorUser("Alice Walker", {3, 4})};
    questions_before_ = {Question("Expired A", clock_), Question("Modems", clock_),
                         Question("Expired B", clock_), Question("Pizza", clock_),
                         Question("Gone", clock_, 0, /*deleted=*/1)};
    questions_before_[0].SetCreatedBy("Zed Zimmer");
    questions_before_[2].SetCreatedBy("Alice Walker");
    const PackPlan plan = PlanPack(users_before_, questions_before_, {{2, "Eve Departed"}},
                                   {{1, questions_before_[0]}, {3, questions_before_[2]}});
    users_after_ = plan.users;
    questions_after_ = plan.questions;
    image_ = ImageOfPlan(plan, EncodeRecords(users_before_), EncodeRecords(questions_before_));
  }

  testing::FakeClock clock_;  // the day the questions start
  std::vector<UserVoteRecord> users_before_;
  std::vector<QuestionRecord> questions_before_;
  std::vector<UserVoteRecord> users_after_;      // Alice (Pizza at 2), Zed (Modems 1, Pizza 2)
  std::vector<QuestionRecord> questions_after_;  // Modems, Pizza
  PackImage image_;
};

TEST_F(RecoveryPlanTest, TheImagesAreWhatThePackStepReadAndLeaves) {
  ASSERT_EQ(NamesOf(users_after_), (std::vector<std::string>{"Alice Walker", "Zed Zimmer"}));
  ASSERT_EQ(SubjectsOf(questions_after_), (std::vector<std::string>{"Modems", "Pizza"}));
  EXPECT_EQ(image_.question_map, (std::vector<std::uint16_t>{0, 1, 0, 2, 0}));
  EXPECT_EQ(image_.user_map, (std::vector<std::uint16_t>{2, 0, 1}));
  EXPECT_EQ(VotedOn(users_after_[0]), (std::vector<int>{2}));
  EXPECT_EQ(VotedOn(users_after_[1]), (std::vector<int>{1, 2}));
}

TEST_F(RecoveryPlanTest, EachFileIsToldUntouchedPackedOrHalfWrittenByItsBytes) {
  // A record torn between the two images at a sector of the disk: the first 512 bytes of the
  // question packed at position 1, the rest of the one read there.
  QuestionRecord torn_sector = questions_after_[0];
  std::copy(questions_before_[0].bytes().begin() + 512, questions_before_[0].bytes().end(),
            torn_sector.bytes().begin() + 512);
  // User records written up to a point when the write stopped: the first up to its name's
  // fourth character, the second up to its first vote.
  UserVoteRecord torn_write = users_after_[0];
  std::copy(users_before_[0].bytes().begin() + 5, users_before_[0].bytes().end(),
            torn_write.bytes().begin() + 5);
  UserVoteRecord torn_votes = users_after_[1];
  std::copy(users_before_[1].bytes().begin() + 38, users_before_[1].bytes().end(),
            torn_votes.bytes().begin() + 38);
  std::vector<QuestionRecord> packed_with_stale_tail = questions_after_;
  packed_with_stale_tail.insert(packed_with_stale_tail.end(), questions_before_.begin() + 2,
                                questions_before_.end());
  std::vector<UserVoteRecord> users_with_stale_tail = users_after_;
  users_with_stale_tail.push_back(users_before_[2]);
  // The records read, but cut where the pack cuts: the writes were lost, the cut was not.
  const std::vector<QuestionRecord> cut_only(questions_before_.begin(),
                                             questions_before_.begin() + 2);
  QuestionRecord another = Question("Another", clock_);
  another.SetCreatedBy("Somebody Else");

  const struct {
    const char* name;
    std::vector<UserVoteRecord> users;
    std::vector<QuestionRecord> questions;
    FileState users_state;
    FileState questions_state;
  } cases[] = {
      {"both as read", users_before_, questions_before_, FileState::kUntouched,
       FileState::kUntouched},
      {"both packed", users_after_, questions_after_, FileState::kPacked, FileState::kPacked},
      {"cuts lost", users_with_stale_tail, packed_with_stale_tail, FileState::kPacked,
       FileState::kPacked},
      {"users packed, questions as read", users_after_, questions_before_, FileState::kPacked,
       FileState::kUntouched},
      {"a torn sector",
       users_after_,
       {torn_sector, questions_after_[1]},
       FileState::kPacked,
       FileState::kHalfWritten},
      {"a torn write",
       {torn_write, users_before_[1], users_before_[2]},
       questions_after_,
       FileState::kHalfWritten,
       FileState::kPacked},
      {"a record of each",
       {users_after_[0], users_before_[1], users_before_[2]},
       questions_before_,
       FileState::kHalfWritten,
       FileState::kUntouched},
      {"the cut without the writes", users_after_, cut_only, FileState::kPacked,
       FileState::kHalfWritten},
      {"another tree's users",
       {DoorUser("Somebody"), DoorUser("Else"), DoorUser("Third")},
       questions_after_,
       FileState::kUnexplained,
       FileState::kPacked},
      {"shorter than the pack writes",
       users_after_,
       {questions_after_[0]},
       FileState::kPacked,
       FileState::kUnexplained},
      {"another question where one was read",
       users_before_,
       {questions_before_[0], another},
       FileState::kUntouched,
       FileState::kUnexplained},
      {"torn where the cut then came",
       {users_after_[0], torn_votes},
       questions_after_,
       FileState::kHalfWritten,
       FileState::kPacked},
  };
  for (const auto& c : cases) {
    const RecoveryPlan plan = PlanRecovery(image_, c.users, c.questions);
    EXPECT_EQ(plan.users_state, c.users_state) << c.name;
    EXPECT_EQ(plan.questions_state, c.questions_state) << c.name;
    if (!plan.Explained()) continue;
    // Whatever was found, the finished pack holds the packed records once.
    EXPECT_EQ(plan.users, users_after_) << c.name;
    EXPECT_EQ(plan.questions, questions_after_) << c.name;
  }
}

TEST_F(RecoveryPlanTest, WhatTheDoorWroteSinceTheStopIsKeptAndItsVotesGoWithTheirQuestions) {
  // Votes cast on the question file as the stop left it: position 2 is Modems while it is as
  // read, Pizza once it is packed.
  const auto vote = [](UserVoteRecord user, int position) {
    user.SetVote(position, 0x77);
    return user;
  };
  const auto counted = [](QuestionRecord question) {
    question.SetVoteCount(1, static_cast<std::int16_t>(question.VoteCount(1) + 1));
    return question;
  };
  QuestionRecord added_question = Question("Door Question", clock_);
  added_question.SetCreatedBy("Bea Newcomer");
  QuestionRecord reused = Question("Reused Slot", clock_);
  reused.SetCreatedBy("Bea Newcomer");
  const struct {
    const char* name;
    std::vector<UserVoteRecord> users;
    std::vector<QuestionRecord> questions;
    std::vector<int> alice;  // Alice's votes after the finish
    std::vector<int> bea;    // an appended user's, when there is one
    int modems_count;        // Modems's first count after the finish
    std::vector<std::string> subjects;
  } cases[] = {
      {"users packed, questions as read: a newcomer's vote on Modems",
       {users_after_[0], users_after_[1], vote(DoorUser("Bea Newcomer"), 2)},
       {questions_before_[0], counted(questions_before_[1]), questions_before_[2],
        questions_before_[3], questions_before_[4]},
       {2},
       {1},
       questions_before_[1].VoteCount(1) + 1,
       {"Modems", "Pizza"}},
      {"both packed: a vote on Modems is already where it belongs",
       {vote(users_after_[0], 1), users_after_[1]},
       {counted(questions_after_[0]), questions_after_[1]},
       {1, 2},
       {},
       questions_after_[0].VoteCount(1) + 1,
       {"Modems", "Pizza"}},
      {"users as read, questions packed: a vote on Modems",
       {users_before_[0], users_before_[1], vote(users_before_[2], 1)},
       {counted(questions_after_[0]), questions_after_[1]},
       {1, 2},
       {},
       questions_after_[0].VoteCount(1) + 1,
       {"Modems", "Pizza"}},
      {"users packed, questions as read: a user and a question appended",
       {users_after_[0], users_after_[1], vote(vote(DoorUser("Bea Newcomer"), 4), 6)},
       {questions_before_[0], questions_before_[1], questions_before_[2], questions_before_[3],
        questions_before_[4], added_question},
       {2},
       {2, 3},
       questions_before_[1].VoteCount(1),
       {"Modems", "Pizza", "Door Question"}},
      {"users packed, questions as read: a slot the door had marked reused",
       {users_after_[0], users_after_[1], vote(DoorUser("Bea Newcomer"), 5)},
       {questions_before_[0], questions_before_[1], questions_before_[2], questions_before_[3],
        reused},
       {2},
       {3},
       questions_before_[1].VoteCount(1),
       {"Modems", "Pizza", "Reused Slot"}},
      {"cuts lost: a vote on the stale copy of Pizza",
       {users_after_[0], users_after_[1], users_before_[2]},
       {questions_after_[0], questions_after_[1], questions_before_[2],
        counted(questions_before_[3]), questions_before_[4]},
       {2},
       {},
       questions_after_[0].VoteCount(1),
       {"Modems", "Pizza"}},
  };
  for (const auto& c : cases) {
    const RecoveryPlan plan = PlanRecovery(image_, c.users, c.questions);
    ASSERT_TRUE(plan.Explained()) << c.name;
    EXPECT_FALSE(plan.Untouched()) << c.name;
    EXPECT_EQ(SubjectsOf(plan.questions), c.subjects) << c.name;
    EXPECT_EQ(plan.questions[0].VoteCount(1), c.modems_count) << c.name;
    ASSERT_GE(plan.users.size(), 2u) << c.name;
    EXPECT_EQ(plan.users[0].UserName(), "Alice Walker") << c.name;
    EXPECT_EQ(VotedOn(plan.users[0]), c.alice) << c.name;
    EXPECT_EQ(VotedOn(plan.users[1]), (std::vector<int>{1, 2})) << c.name;  // Zed, as packed
    if (!c.bea.empty()) {
      ASSERT_EQ(plan.users.size(), 3u) << c.name;
      EXPECT_EQ(VotedOn(plan.users[2]), c.bea) << c.name;
    } else {
      EXPECT_EQ(plan.users.size(), 2u) << c.name;
    }
  }
  // The stale copy's vote on Pizza is counted on Pizza as packed.
  const RecoveryPlan stale =
      PlanRecovery(image_, users_after_,
                   {questions_after_[0], questions_after_[1], questions_before_[2],
                    counted(questions_before_[3]), questions_before_[4]});
  EXPECT_EQ(stale.questions[1].VoteCount(1), questions_after_[1].VoteCount(1) + 1);
}

TEST_F(RecoveryPlanTest, WhereEachRecordGoesIsWhatAFinishingWriteRecords) {
  // Users packed with a stale tail, questions as read: each record now goes to where the
  // finished pack holds it, a stale copy to the same place as the record it copies.
  std::vector<UserVoteRecord> users = users_after_;
  users.push_back(users_before_[2]);
  const RecoveryPlan plan = PlanRecovery(image_, users, questions_before_);
  ASSERT_TRUE(plan.Explained());
  EXPECT_EQ(plan.user_map, (std::vector<std::uint16_t>{1, 2, 1}));
  EXPECT_EQ(plan.question_map, (std::vector<std::uint16_t>{0, 1, 0, 2, 0}));

  // A journal of the finishing write explains the files the same way, and what was finished
  // is not finished again.
  PackImage finishing;
  finishing.users = EncodeRecords(plan.users);
  finishing.questions = EncodeRecords(plan.questions);
  finishing.users_before = EncodeRecords(users);
  finishing.questions_before = EncodeRecords(questions_before_);
  finishing.user_map = plan.user_map;
  finishing.question_map = plan.question_map;
  const RecoveryPlan again = PlanRecovery(finishing, plan.users, plan.questions);
  EXPECT_EQ(again.users_state, FileState::kPacked);
  EXPECT_EQ(again.questions_state, FileState::kPacked);
  EXPECT_EQ(again.users, users_after_);
  EXPECT_EQ(again.questions, questions_after_);
}

TEST(TornRecordTest, SectorsOfEitherImageAndACutBetweenThem) {
  std::vector<std::uint8_t> a(1424, 0xAA);
  std::vector<std::uint8_t> b(1424, 0xBB);
  const auto mixed = [&](std::function<bool(std::size_t)> from_a) {
    std::vector<std::uint8_t> now(1424);
    for (std::size_t i = 0; i < now.size(); ++i) now[i] = from_a(i) ? a[i] : b[i];
    return now;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> now;
    std::uint64_t offset;
    bool sectors;
    bool cut;  // a up to a point, b from there on
  } cases[] = {
      {"the second sector of the other", mixed([](std::size_t i) { return i < 512 || i >= 1024; }),
       0, true, false},
      {"sectors counted from the file's start", mixed([](std::size_t i) { return i < 88; }), 424,
       true, true},
      {"a write stopped at byte 88", mixed([](std::size_t i) { return i < 88; }), 0, false, true},
      {"the other way round", mixed([](std::size_t i) { return i >= 88; }), 0, false, false},
      {"two cuts inside a sector", mixed([](std::size_t i) { return i < 10 || i >= 20; }), 0, false,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SectorsOfEither(c.now, a, b, c.offset), c.sectors) << c.name;
    EXPECT_EQ(CutBetween(c.now, a, b), c.cut) << c.name;
  }
  std::vector<std::uint8_t> own = a;
  own[700] = 0x77;  // a byte of neither
  EXPECT_FALSE(SectorsOfEither(own, a, b, 0));
  EXPECT_FALSE(CutBetween(own, a, b));
  EXPECT_FALSE(CutBetween(own, b, a));
}

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

// The door voting, adding users and adding questions on the files as a stop left them, many
// times over with random stops and random door work: every vote it cast on a question the
// finished pack keeps is in the finished files, on that question, and counted.
TEST(RecoveryPlanDoorTest, EveryVoteOnAKeptQuestionSurvivesTheFinish) {
  testing::FakeClock clock({.year = 1995, .month = 6, .day = 15});
  std::mt19937 random(7);
  int lost = 0;
  int checked = 0;
  for (int round = 0; round < 5000; ++round) {
    // What the pack read: questions of few creators on one day (alike but for their subjects),
    // users who voted on some.
    std::vector<QuestionRecord> questions;
    const int question_count = 3 + static_cast<int>(random() % 6);
    for (int q = 0; q < question_count; ++q) {
      QuestionRecord question = Question("Q" + std::to_string(q), clock);
      question.SetCreatedBy("Door " + std::to_string(random() % 2));
      question.SetVoteCount(1, static_cast<std::int16_t>(random() % 3));
      questions.push_back(question);
    }
    std::vector<UserVoteRecord> users;
    const int user_count = 2 + static_cast<int>(random() % 6);
    for (int u = 0; u < user_count; ++u) {
      UserVoteRecord user = DoorUser("U" + std::to_string(100 - u));  // not in name order
      for (int q = 1; q <= question_count; ++q) {
        if (random() % 3 == 0) user.SetVote(q, 1);
      }
      users.push_back(user);
    }
    std::vector<MovedQuestion> moved;
    for (int q = 1; q <= question_count; ++q) {
      if (random() % 3 == 0) moved.push_back({static_cast<std::uint32_t>(q), questions[q - 1]});
    }
    std::vector<PurgedUser> purged;
    if (random() % 2 == 0) purged.push_back({1, users[0].UserName()});
    const PackPlan plan = PlanPack(users, questions, purged, moved);
    const PackImage image = ImageOfPlan(plan, EncodeRecords(users), EncodeRecords(questions));

    // Each file as a kill left it: as read, packed, or packed with the cut lost; KVOT2.DAT is
    // written only once KVOT1.DAT is.
    const unsigned users_state = random() % 3;
    const unsigned questions_state = users_state == 0 ? 0 : random() % 3;
    const auto stopped = [&](const auto& before, const auto& after, unsigned state) {
      auto now = before;
      if (state > 0) {
        now = after;
        if (state == 2)
          now.insert(now.end(), before.begin() + static_cast<long>(after.size()), before.end());
      }
      return now;
    };
    std::vector<UserVoteRecord> users_now = stopped(users, plan.users, users_state);
    std::vector<QuestionRecord> questions_now = stopped(questions, plan.questions, questions_state);

    // The door: votes (as the door checks them), a new user now and then.
    struct Cast {
      std::string user;
      std::string subject;
    };
    std::vector<Cast> casts;
    if (random() % 2 == 0) users_now.push_back(DoorUser("New" + std::to_string(round)));
    for (int vote = 0; vote < 4 && !questions_now.empty() && !users_now.empty(); ++vote) {
      const std::size_t q = random() % questions_now.size();
      const std::size_t u = random() % users_now.size();
      const int position = static_cast<int>(q + 1);
      if (questions_now[q].Deleted() != 0 || users_now[u].Deleted() != 0 ||
          users_now[u].Vote(position) != 0) {
        continue;
      }
      users_now[u].SetVote(position, 1);
      questions_now[q].SetVoteCount(2,
                                    static_cast<std::int16_t>(questions_now[q].VoteCount(2) + 1));
      casts.push_back({users_now[u].UserName(), questions_now[q].Subject()});
    }

    const RecoveryPlan recovered = PlanRecovery(image, users_now, questions_now);
    ASSERT_TRUE(recovered.Explained()) << "round " << round;
    if (recovered.Untouched()) continue;
    for (const Cast& cast : casts) {
      const auto kept =
          std::find_if(recovered.questions.begin(), recovered.questions.end(),
                       [&](const QuestionRecord& q) { return q.Subject() == cast.subject; });
      if (kept == recovered.questions.end()) continue;  // dropped with the pack, votes and all
      const bool user_kept =
          std::any_of(recovered.users.begin(), recovered.users.end(),
                      [&](const UserVoteRecord& user) { return user.UserName() == cast.user; });
      if (!user_kept) continue;  // purged, votes and all
      ++checked;
      const int position = static_cast<int>(kept - recovered.questions.begin()) + 1;
      const bool voted = std::any_of(
          recovered.users.begin(), recovered.users.end(), [&](const UserVoteRecord& user) {
            return user.UserName() == cast.user && user.Vote(position) != 0;
          });
      if (!voted) {
        ++lost;
        ADD_FAILURE() << "round " << round << ": " << cast.user << "'s vote on " << cast.subject
                      << " lost";
      }
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace kvot
