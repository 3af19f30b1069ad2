#include "maintenance/pack_plan.h"

#include <algorithm>

namespace kvot {

QuestionPositions PositionsAfterPacking(int question_count, const QuestionSet& dropped) {
  QuestionPositions positions{};
  int kept = 0;
  for (int q = 1; q <= question_count && q <= QuestionTable::kPositions; ++q) {
    if (!dropped.test(static_cast<std::size_t>(q))) positions[static_cast<std::size_t>(q)] = ++kept;
  }
  return positions;
}

UserVoteRecord RemapVotes(const UserVoteRecord& user, const QuestionPositions& positions) {
  UserVoteRecord remapped = user;
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) remapped.SetVote(q, 0);
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    const int to = positions[static_cast<std::size_t>(q)];
    if (to != 0) remapped.SetVote(to, user.Vote(q));
  }
  return remapped;
}

bool SameQuestion(const QuestionRecord& a, const QuestionRecord& b) {
  return a.StartDate() == b.StartDate() && a.CreatedBy() == b.CreatedBy() &&
         a.Subject() == b.Subject() && a.QuestionText() == b.QuestionText();
}

bool SameQuestionAt(const MovedQuestion& noted, std::uint32_t position,
                    const QuestionRecord& question) {
  return noted.position == position && SameQuestion(noted.question, question);
}

PackPlan PlanPack(const std::vector<UserVoteRecord>& users_now,
                  const std::vector<QuestionRecord>& questions_now,
                  const std::vector<PurgedUser>& purged, const std::vector<MovedQuestion>& moved) {
  PackPlan plan;
  const int question_count = static_cast<int>(questions_now.size());
  for (int q = 1; q <= question_count; ++q) {
    const QuestionRecord& question = questions_now[static_cast<std::size_t>(q - 1)];
    const bool was_moved = std::any_of(moved.begin(), moved.end(), [&](const MovedQuestion& m) {
      return SameQuestionAt(m, static_cast<std::uint32_t>(q), question);
    });
    if (was_moved || question.Deleted() != 0) {
      plan.dropped_questions.set(static_cast<std::size_t>(q));
    } else {
      plan.questions.push_back(question);
    }
  }
  plan.positions = PositionsAfterPacking(question_count, plan.dropped_questions);

  UserTable kept;
  int kept_count = 0;
  for (std::size_t i = 0; i < users_now.size(); ++i) {
    const UserVoteRecord& user = users_now[i];
    const auto position = static_cast<std::uint32_t>(i + 1);
    const bool was_purged = std::any_of(purged.begin(), purged.end(), [&](const PurgedUser& p) {
      return p.position == position && p.name == user.UserName();
    });
    if (was_purged || user.Deleted() != 0) {
      plan.dropped_users.push_back(position);
      continue;
    }
    kept.At(++kept_count) = RemapVotes(user, plan.positions);
  }
  kept.set_count(kept_count);
  MergeSortUsers(kept, 1, kept_count);
  for (int i = 1; i <= kept_count; ++i) plan.users.push_back(kept.At(i));
  return plan;
}

}  // namespace kvot
