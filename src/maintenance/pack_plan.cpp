/*
 * Works out in memory what a pack writes and where each record ends up. PlanPack settles the
 * dropped questions first, because the kept users' votes move by the resulting positions, then
 * sorts the users and traces where the sort put them. ImageOfPlan turns that plan into file
 * contents and maps, while WorkOutMaps derives the maps from the records before and after.
 * Positions and map values count from 1, with 0 for a dropped record, but the vectors are indexed
 * from 0.
 */
#include "maintenance/pack_plan.h"

#include <algorithm>
#include <map>
#include <string>

#include "shared/question_comparison.h"

namespace kvot {
namespace {

// The key is every byte of the record, so two users share one only when they are identical, votes
// and Deleted included.
std::string Key(const UserVoteRecord& user) {
  return std::string(user.bytes().begin(), user.bytes().end());
}

}  // namespace

QuestionPositions PositionsAfterPacking(int question_count, const QuestionSet& dropped) {
  QuestionPositions positions{};
  int kept = 0;
  for (int q = 1; q <= question_count && q <= QuestionTable::kPositions; ++q) {
    // With 4 questions and the second dropped, the positions become 1, 0, 2, 3. The loop's second
    // bound keeps the index inside the array.
    if (!dropped.test(static_cast<std::size_t>(q))) positions[static_cast<std::size_t>(q)] = ++kept;
  }
  return positions;
}

UserVoteRecord RemapVotes(const UserVoteRecord& user, const QuestionPositions& positions) {
  UserVoteRecord remapped = user;
  // Clearing first keeps old votes from staying behind past the last kept question. With question
  // 2 of 4 dropped, votes 1, 3, 2, 4 become 1, 2, 4, 0; they are read from `user`, which stays as
  // it was.
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) remapped.SetVote(q, 0);
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    const int to = positions[static_cast<std::size_t>(q)];
    if (to != 0) remapped.SetVote(to, user.Vote(q));
  }
  return remapped;
}

PackPlan PlanPack(const std::vector<UserVoteRecord>& users_now,
                  const std::vector<QuestionRecord>& questions_now,
                  const std::vector<PurgedUser>& purged, const std::vector<MovedQuestion>& moved) {
  PackPlan plan;
  const int question_count = static_cast<int>(questions_now.size());
  for (int q = 1; q <= question_count; ++q) {
    const QuestionRecord& question = questions_now[static_cast<std::size_t>(q - 1)];
    const bool was_moved = std::any_of(moved.begin(), moved.end(), [&](const MovedQuestion& m) {
      return SameQuestionAt(m, static_cast<std::uint32_t>(q), question) &&
             SameAnswersAndCounts(m.question, question);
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
  std::vector<UserVoteRecord> kept_before;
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

  // Where each user read went: the dropped ones nowhere, the others where the sort put them.
  std::vector<UserVoteRecord> candidates = users_now;
  // A purged user may still have Deleted at 0 in the file. Marking it in this copy makes
  // MatchUsers pass over it, so it cannot take the place of an identical kept record.
  for (std::uint32_t position : plan.dropped_users) candidates[position - 1].SetDeleted(1);
  // The result needs no check: each planned user was made from one of these candidates by the same
  // RemapVotes.
  MatchUsers(candidates, plan.users, plan.positions, &plan.user_positions);
  return plan;
}

PackImage ImageOfPlan(const PackPlan& plan, std::vector<std::uint8_t> users_before,
                      std::vector<std::uint8_t> questions_before) {
  PackImage image;
  image.users = EncodeRecords(plan.users);
  image.questions = EncodeRecords(plan.questions);
  image.users_before = std::move(users_before);
  image.questions_before = std::move(questions_before);
  // The count comes from the bytes read, so these must be the contents the plan was made from.
  const std::size_t questions = image.questions_before.size() / QuestionRecord::kSize;
  for (std::size_t q = 1; q <= questions; ++q) {
    image.question_map.push_back(static_cast<std::uint16_t>(plan.positions[q]));
  }
  image.user_map = plan.user_positions;
  return image;
}

bool MatchUsers(const std::vector<UserVoteRecord>& before, const std::vector<UserVoteRecord>& after,
                const QuestionPositions& positions, std::vector<std::uint16_t>* map) {
  // The places of each distinct record of `after`, earliest first.
  std::map<std::string, std::vector<std::uint16_t>> places;
  // Filling from the end puts the earliest place last, where back() and pop_back() take it first.
  // Equal records at 2 and 5 are stored as 5, 2 and handed out as 2, then 5.
  for (std::size_t k = after.size(); k-- > 0;) {
    places[Key(after[k])].push_back(static_cast<std::uint16_t>(k + 1));
  }
  map->assign(before.size(), 0);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].Deleted() != 0) continue;
    // `after` holds votes already moved, so the votes are moved here too before the lookup.
    const auto found = places.find(Key(RemapVotes(before[i], positions)));
    if (found == places.end() || found->second.empty()) continue;
    (*map)[i] = found->second.back();
    found->second.pop_back();
    ++matched;
  }
  // A place is given out once, so equal counts mean that no record of `after` is left unexplained.
  // Records of `before` without a match do not make this false.
  return matched == after.size();
}

// The maps are filled in place and may be partly filled when the result is false.
bool WorkOutMaps(PackImage* image) {
  const auto before = DecodeRecords<QuestionRecord>(image->questions_before);
  const auto after = DecodeRecords<QuestionRecord>(image->questions);
  // Checked first, because the set and the positions have room for no more questions than this.
  if (before.size() > static_cast<std::size_t>(QuestionTable::kPositions)) return false;
  image->question_map.assign(before.size(), 0);
  QuestionSet dropped;
  std::size_t next = 0;
  for (std::size_t j = 0; j < before.size(); ++j) {
    // Packing keeps the file order, so one walk through both lists is enough. For A, B, C before
    // and A, C after, the map becomes 1, 0, 2 and B counts as dropped.
    if (next < after.size() && before[j] == after[next]) {
      image->question_map[j] = static_cast<std::uint16_t>(++next);
    } else {
      dropped.set(j + 1);
    }
  }
  // A question left over in `after` was not found in order among those before, so no pack made it.
  if (next != after.size()) return false;
  const QuestionPositions positions =
      PositionsAfterPacking(static_cast<int>(before.size()), dropped);
  return MatchUsers(DecodeRecords<UserVoteRecord>(image->users_before),
                    DecodeRecords<UserVoteRecord>(image->users), positions, &image->user_map);
}

}  // namespace kvot
