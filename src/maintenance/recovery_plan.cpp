#include "maintenance/recovery_plan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace kvot {
namespace {

constexpr std::uint64_t kSectorSize = 512;

// The bytes of a record that the door never changes in place: the name of a door user; the
// start day, the creator, the answers and the reserved bytes of a question.  The door votes,
// marks records, makes a question mandatory, and lets a creator edit the subject and the text.
struct ByteRange {
  std::size_t from;
  std::size_t to;
};
constexpr std::array<ByteRange, 1> kUserIdentity = {{{1, 37}}};
constexpr std::array<ByteRange, 3> kQuestionIdentity = {{{1, 7}, {8, 47}, {134, 1364}}};

const auto& IdentityOf(const UserVoteRecord&) { return kUserIdentity; }
const auto& IdentityOf(const QuestionRecord&) { return kQuestionIdentity; }

template <class Record>
bool SameIdentity(const Record& a, const Record& b) {
  for (const ByteRange& range : IdentityOf(a)) {
    if (!std::equal(a.bytes().begin() + static_cast<std::ptrdiff_t>(range.from),
                    a.bytes().begin() + static_cast<std::ptrdiff_t>(range.to),
                    b.bytes().begin() + static_cast<std::ptrdiff_t>(range.from))) {
      return false;
    }
  }
  return true;
}

template <class Record>
std::size_t DifferingBytes(const Record& a, const Record& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < Record::kSize; ++i) differing += a.bytes()[i] != b.bytes()[i];
  return differing;
}

// What a position of a file now holds.
enum class Held { kAfter, kBefore, kTorn, kNew };
struct Reading {
  Held held = Held::kNew;
  bool changed = false;  // changed by the door since it held the image's record
};

struct FileReading {
  std::vector<Reading> positions;
  FileState state = FileState::kUnexplained;
};

// How one file stands against the images of its records before and after the pack.
template <class Record>
FileReading ReadFile(const std::vector<Record>& now, const std::vector<Record>& after,
                     const std::vector<Record>& before) {
  FileReading reading;
  const std::size_t na = after.size();
  const std::size_t nb = before.size();
  const std::size_t m = now.size();
  // The pack never leaves a file shorter than what it writes, nor shorter than what it read
  // when it writes less.
  if (m < std::min(na, nb) || (na <= nb && m < na)) return reading;
  // The records that only the cut removes are still there: the cut was lost, or not made yet
  // (the door may have reused a slot it had marked among them).
  bool stale = m >= nb;
  for (std::size_t i = na; stale && i < nb; ++i) {
    stale = SameIdentity(now[i], before[i]) || before[i].Deleted() != 0;
  }

  reading.positions.resize(m);
  bool after_seen = false;   // a position that only the packed image explains
  bool before_seen = false;  // a position that only the image read explains
  bool torn = false;
  std::vector<std::size_t> either;  // positions both images explain only through door changes
  for (std::size_t i = 0; i < std::min(na, nb); ++i) {
    Reading& at = reading.positions[i];
    const bool is_after = now[i] == after[i];
    const bool is_before = now[i] == before[i];
    if (is_after || is_before) {
      at.held = is_after ? Held::kAfter : Held::kBefore;
      after_seen |= is_after && !is_before;
      before_seen |= is_before && !is_after;
      continue;
    }
    if (TornBetween(now[i].bytes(), after[i].bytes(), before[i].bytes(),
                    std::uint64_t{i} * Record::kSize)) {
      at.held = Held::kTorn;
      torn = true;
      continue;
    }
    const bool like_after = SameIdentity(now[i], after[i]);
    const bool like_before = SameIdentity(now[i], before[i]);
    at.changed = true;
    if (like_after && like_before) {
      either.push_back(i);
    } else if (like_after || like_before) {
      at.held = like_after ? Held::kAfter : Held::kBefore;
      after_seen |= like_after;
      before_seen |= like_before;
    } else if (before[i].Deleted() != 0) {
      at.held = Held::kNew;  // the door reused a slot it had marked
      at.changed = false;
      before_seen = true;
    } else {
      return reading;
    }
  }
  // Records the pack writes past the end of what it read (a finishing pack that keeps records
  // the door put into reused slots).
  for (std::size_t i = nb; i < std::min(na, m); ++i) {
    Reading& at = reading.positions[i];
    if (!SameIdentity(now[i], after[i])) return reading;
    at.held = Held::kAfter;
    at.changed = now[i] != after[i];
    after_seen = true;
  }
  for (std::size_t i = na; i < std::min(nb, m); ++i) {
    if (!stale || !SameIdentity(now[i], before[i])) continue;  // else new, or in a reused slot
    reading.positions[i].held = Held::kBefore;
    reading.positions[i].changed = now[i] != before[i];
  }
  for (std::size_t i : either) {
    Held held;
    if (after_seen != before_seen) {
      held = after_seen ? Held::kAfter : Held::kBefore;
    } else {
      held = DifferingBytes(now[i], after[i]) <= DifferingBytes(now[i], before[i]) ? Held::kAfter
                                                                                   : Held::kBefore;
    }
    reading.positions[i].held = held;
    after_seen |= held == Held::kAfter;
    before_seen |= held == Held::kBefore;
  }

  if (torn || (after_seen && before_seen) || (m < na && after_seen)) {
    reading.state = FileState::kHalfWritten;
  } else if (m < na || before_seen) {
    reading.state = stale ? FileState::kUntouched : FileState::kHalfWritten;
  } else if (after_seen || !stale) {
    reading.state = FileState::kPacked;
  } else {
    reading.state = FileState::kUntouched;
  }
  return reading;
}

// The door's changes to a user record, from `image` (what the position held) to `now`, made on
// `target`: each vote it set or cleared moves to where its question goes.
void CarryUserChanges(const UserVoteRecord& now, const UserVoteRecord& image,
                      const std::vector<std::uint16_t>& question_target, UserVoteRecord* target) {
  if (now.Deleted() != image.Deleted()) target->SetDeleted(now.Deleted());
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    if (now.Vote(q) == image.Vote(q)) continue;
    const std::size_t index = static_cast<std::size_t>(q - 1);
    const int to = index < question_target.size() ? question_target[index] : 0;
    if (to >= 1 && to <= UserVoteRecord::kVotePositions) target->SetVote(to, now.Vote(q));
  }
}

// The door's changes to a question record: counts raised by as much, other bytes taken over.
void CarryQuestionChanges(const QuestionRecord& now, const QuestionRecord& image,
                          QuestionRecord* target) {
  for (int k = 1; k <= QuestionRecord::kAnswerPositions; ++k) {
    const int raised = now.VoteCount(k) - image.VoteCount(k);
    if (raised != 0)
      target->SetVoteCount(k, static_cast<std::int16_t>(target->VoteCount(k) + raised));
  }
  for (std::size_t i = 0; i < QuestionRecord::kVoteCounts.offset; ++i) {
    if (now.bytes()[i] != image.bytes()[i]) target->bytes()[i] = now.bytes()[i];
  }
}

// Every record read goes to a record of the pack's result or nowhere.  (Two may go to the same
// one: a record and its stale copy past a lost cut.)
bool MapFits(const std::vector<std::uint16_t>& map, std::size_t after) {
  return std::all_of(map.begin(), map.end(), [after](std::uint16_t to) { return to <= after; });
}

}  // namespace

bool TornBetween(std::span<const std::uint8_t> now, std::span<const std::uint8_t> a,
                 std::span<const std::uint8_t> b, std::uint64_t offset) {
  const std::size_t size = now.size();
  bool sectors = true;
  for (std::size_t from = 0; from < size && sectors;) {
    const std::uint64_t sector_end = (offset + from) / kSectorSize * kSectorSize + kSectorSize;
    const std::size_t to =
        std::min<std::size_t>(size, static_cast<std::size_t>(sector_end - offset));
    const auto piece = now.subspan(from, to - from);
    sectors =
        std::equal(piece.begin(), piece.end(), a.begin() + static_cast<std::ptrdiff_t>(from)) ||
        std::equal(piece.begin(), piece.end(), b.begin() + static_cast<std::ptrdiff_t>(from));
    from = to;
  }
  if (sectors) return true;
  const auto prefix = [&](std::span<const std::uint8_t> x) {
    return static_cast<std::size_t>(std::mismatch(now.begin(), now.end(), x.begin()).first -
                                    now.begin());
  };
  const auto suffix = [&](std::span<const std::uint8_t> x) {
    return static_cast<std::size_t>(std::mismatch(now.rbegin(), now.rend(), x.rbegin()).first -
                                    now.rbegin());
  };
  return prefix(a) + suffix(b) >= size || prefix(b) + suffix(a) >= size;
}

RecoveryPlan PlanRecovery(const PackImage& image, const std::vector<UserVoteRecord>& users_now,
                          const std::vector<QuestionRecord>& questions_now) {
  RecoveryPlan plan;
  const auto users_after = DecodeRecords<UserVoteRecord>(image.users);
  const auto users_before = DecodeRecords<UserVoteRecord>(image.users_before);
  const auto questions_after = DecodeRecords<QuestionRecord>(image.questions);
  const auto questions_before = DecodeRecords<QuestionRecord>(image.questions_before);
  if (!image.HasMaps() || !MapFits(image.user_map, users_after.size()) ||
      !MapFits(image.question_map, questions_after.size())) {
    return plan;
  }
  const FileReading users = ReadFile(users_now, users_after, users_before);
  const FileReading questions = ReadFile(questions_now, questions_after, questions_before);
  plan.users_state = users.state;
  plan.questions_state = questions.state;
  if (!plan.Explained()) return plan;

  // Where the question at each position of the file now goes: the door cast its votes on the
  // question file as the stop left it.
  std::vector<std::uint16_t>& question_target = plan.question_map;
  question_target.assign(questions_now.size(), 0);
  plan.questions = questions_after;
  for (std::size_t p = 0; p < questions_now.size(); ++p) {
    const Reading& at = questions.positions[p];
    switch (at.held) {
      case Held::kAfter:
      case Held::kTorn:
        question_target[p] = static_cast<std::uint16_t>(p + 1);
        if (at.changed) {
          CarryQuestionChanges(questions_now[p], questions_after[p], &plan.questions[p]);
        }
        break;
      case Held::kBefore:
        question_target[p] = image.question_map[p];
        if (at.changed && question_target[p] != 0) {
          CarryQuestionChanges(questions_now[p], questions_before[p],
                               &plan.questions[question_target[p] - 1u]);
        }
        break;
      case Held::kNew:
        plan.questions.push_back(questions_now[p]);
        question_target[p] = static_cast<std::uint16_t>(plan.questions.size());
        break;
    }
  }

  plan.users = users_after;
  plan.user_map.assign(users_now.size(), 0);
  for (std::size_t i = 0; i < users_now.size(); ++i) {
    const Reading& at = users.positions[i];
    switch (at.held) {
      case Held::kAfter:
      case Held::kTorn:
        plan.user_map[i] = static_cast<std::uint16_t>(i + 1);
        if (at.changed) {
          CarryUserChanges(users_now[i], users_after[i], question_target, &plan.users[i]);
        }
        break;
      case Held::kBefore:
        plan.user_map[i] = image.user_map[i];
        if (at.changed && plan.user_map[i] != 0) {
          CarryUserChanges(users_now[i], users_before[i], question_target,
                           &plan.users[plan.user_map[i] - 1u]);
        }
        break;
      case Held::kNew: {
        UserVoteRecord cleared = users_now[i];
        for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) cleared.SetVote(q, 0);
        UserVoteRecord added = cleared;
        CarryUserChanges(users_now[i], cleared, question_target, &added);
        plan.users.push_back(added);
        plan.user_map[i] = static_cast<std::uint16_t>(plan.users.size());
        break;
      }
    }
  }
  return plan;
}

}  // namespace kvot
