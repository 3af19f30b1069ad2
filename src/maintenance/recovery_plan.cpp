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

// Whether the door can have made `now` of `image` in place: the same identity, votes cast or
// changed but none taken back (a vote byte never goes back to 0), no fewer votes counted.
bool DoorCouldMake(const UserVoteRecord& image, const UserVoteRecord& now) {
  if (!SameIdentity(image, now)) return false;
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) {
    if (now.Vote(q) == 0 && image.Vote(q) != 0) return false;
  }
  return true;
}
bool DoorCouldMake(const QuestionRecord& image, const QuestionRecord& now) {
  if (!SameIdentity(image, now)) return false;
  int counted = 0;
  for (int k = 1; k <= QuestionRecord::kAnswerPositions; ++k) {
    counted += now.VoteCount(k) - image.VoteCount(k);
  }
  return counted >= 0;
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

// How a record that the pack writes can be explained: as either image, unchanged or changed by
// the door, as torn between them, or as a slot the door reused.
struct Fit {
  bool exact_after = false;
  bool exact_before = false;
  bool door_after = false;       // the door changed the packed record into it
  bool door_before = false;      // the door changed the record read into it
  bool sectors = false;          // each sector of it is one image's: a power cut tore it
  bool cut_packing = false;      // packed up to a point, as read from there on
  bool cut_undoing = false;      // as read up to a point, packed from there on
  bool reused = false;           // the door put a new record where it had marked one
  std::size_t bytes_after = 0;   // bytes that differ from the packed record
  std::size_t bytes_before = 0;  // bytes that differ from the record read
};

template <class Record>
std::vector<Fit> FitsOf(const std::vector<Record>& now, const std::vector<Record>& after,
                        const std::vector<Record>& before, std::size_t count) {
  std::vector<Fit> fits(count);
  for (std::size_t i = 0; i < count; ++i) {
    Fit& fit = fits[i];
    fit.exact_after = now[i] == after[i];
    fit.exact_before = now[i] == before[i];
    fit.bytes_after = DifferingBytes(now[i], after[i]);
    fit.bytes_before = DifferingBytes(now[i], before[i]);
    // A record as one image can also be the other changed by the door.
    fit.door_after = !fit.exact_after && DoorCouldMake(after[i], now[i]);
    fit.door_before = !fit.exact_before && DoorCouldMake(before[i], now[i]);
    if (fit.exact_after || fit.exact_before) continue;
    fit.sectors = SectorsOfEither(now[i].bytes(), after[i].bytes(), before[i].bytes(),
                                  std::uint64_t{i} * Record::kSize);
    fit.cut_packing = CutBetween(now[i].bytes(), after[i].bytes(), before[i].bytes());
    fit.cut_undoing = CutBetween(now[i].bytes(), before[i].bytes(), after[i].bytes());
    fit.reused = before[i].Deleted() != 0;
  }
  return fits;
}

// The write of the packed records over those read, stopped (or its sectors lost) from position
// `frontier` on: the records before it packed, the one at it perhaps torn, those after it as
// read, each perhaps changed by the door since.  A write stops inside the file only where a
// sector of the disk begins (a power cut, a kill in the middle of a write), or where a short
// write ended inside a record.  The frontier that needs the fewest changes of the door (a record
// cut elsewhere than at a sector counting as two: a short write is rarer than a vote), and of
// those the one whose changes are the smallest, or none when no frontier explains the file.
struct Frontier {
  std::size_t position = 0;
  bool torn = false;  // the record at `position` is torn where the write stopped
};

// How far the other file shows this one was written, when the door's changes leave it open: the
// pack writes KVOT1.DAT wholly before it writes KVOT2.DAT.
enum class Lean { kAny, kUntouched, kWholly };

std::optional<Frontier> FrontierOf(const std::vector<Fit>& fits, std::size_t record_size,
                                   Lean lean) {
  std::optional<Frontier> best;
  std::pair<std::size_t, std::size_t> best_cost;  // changes, and the bytes they differ in
  for (std::size_t position = 0; position <= fits.size(); ++position) {
    const bool can_tear = position < fits.size() && !fits[position].exact_before &&
                          (fits[position].sectors || fits[position].cut_packing);
    if ((lean == Lean::kUntouched && position != 0) ||
        (lean == Lean::kWholly && position != fits.size())) {
      continue;
    }
    for (const bool torn : {false, true}) {
      if (torn && !can_tear) continue;
      if (!torn && position != 0 && position != fits.size() &&
          position * record_size % kSectorSize != 0) {
        continue;
      }
      std::pair<std::size_t, std::size_t> cost = {torn && !fits[position].sectors ? 2 : 0, 0};
      bool fits_all = true;
      for (std::size_t i = 0; i < fits.size() && fits_all; ++i) {
        const Fit& fit = fits[i];
        if (i < position) {
          fits_all = fit.exact_after || fit.door_after;
          cost.first += !fit.exact_after;
          cost.second += fit.bytes_after;
        } else if (i > position || !torn) {
          fits_all = fit.exact_before || fit.door_before || fit.reused;
          cost.first += !fit.exact_before;
          cost.second += fit.reused && !fit.door_before ? 0 : fit.bytes_before;
        }
      }
      if (fits_all && (!best || cost < best_cost || (cost == best_cost && best->torn && !torn))) {
        best = Frontier{position, torn};
        best_cost = cost;
      }
    }
  }
  return best;
}

// What the positions read so far showed of how far the pack came.
struct Seen {
  bool after = false;   // a position that only the packed image explains
  bool before = false;  // a position that only the image read explains
  bool torn = false;
};

// The positions both images hold, read against where a write stopped (or never began, or
// ended): the common case of a kill, a failed write and a power cut.
void ReadAlongFrontier(const std::vector<Fit>& fits, const Frontier& frontier, FileReading* reading,
                       Seen* seen) {
  for (std::size_t i = 0; i < fits.size(); ++i) {
    const Fit& fit = fits[i];
    Reading& at = reading->positions[i];
    // A record both images hold alike tells nothing of how far the write came.
    const bool alike = fit.exact_after && fit.exact_before;
    if (i < frontier.position) {
      at = {Held::kAfter, !fit.exact_after};
      seen->after |= !alike;
    } else if (i == frontier.position && frontier.torn) {
      at.held = Held::kTorn;
      seen->torn = true;
    } else if (fit.exact_before || fit.door_before) {
      at = {Held::kBefore, !fit.exact_before};
      seen->before |= !alike;
    } else {
      seen->before = true;  // a reused slot: new, with the door's record
    }
  }
}

// The positions both images hold, each as what it matches: records of either image in no
// order a stopped write leaves (sectors a power cut kept or lost here and there, or an undo
// that stopped too).  False when a record matches neither.
template <class Record>
bool ReadRecordByRecord(const std::vector<Record>& now, const std::vector<Record>& after,
                        const std::vector<Record>& before, const std::vector<Fit>& fits,
                        FileReading* reading, Seen* seen) {
  std::vector<std::size_t> either;  // positions both images explain only through the door
  for (std::size_t i = 0; i < fits.size(); ++i) {
    const Fit& fit = fits[i];
    Reading& at = reading->positions[i];
    if (fit.exact_after || fit.exact_before) {
      at.held = fit.exact_after ? Held::kAfter : Held::kBefore;
      seen->after |= !fit.exact_before;
      seen->before |= !fit.exact_after;
    } else if (fit.sectors || fit.cut_packing || fit.cut_undoing) {
      at.held = Held::kTorn;
      seen->torn = true;
    } else if (fit.door_after && fit.door_before) {
      either.push_back(i);
    } else if (fit.door_after || fit.door_before) {
      at = {fit.door_after ? Held::kAfter : Held::kBefore, true};
      seen->after |= fit.door_after;
      seen->before |= fit.door_before;
    } else if (fit.reused) {
      seen->before = true;
    } else {
      return false;
    }
  }
  for (std::size_t i : either) {
    const bool as_after = seen->after != seen->before ? seen->after
                                                      : DifferingBytes(now[i], after[i]) <=
                                                            DifferingBytes(now[i], before[i]);
    reading->positions[i] = {as_after ? Held::kAfter : Held::kBefore, true};
  }
  return true;
}

// The state of a file from what its positions showed; `stale`: the records that only the cut
// removes are still there; `short_of_packed`: the file is shorter than what the pack writes.
FileState StateOf(const Seen& seen, bool stale, bool short_of_packed) {
  if (seen.torn || (seen.after && seen.before) || (short_of_packed && seen.after)) {
    return FileState::kHalfWritten;
  }
  if (short_of_packed || seen.before) {
    return stale ? FileState::kUntouched : FileState::kHalfWritten;
  }
  return seen.after || !stale ? FileState::kPacked : FileState::kUntouched;
}

// How one file stands against the images of its records before and after the pack.
template <class Record>
FileReading ReadFile(const std::vector<Record>& now, const std::vector<Record>& after,
                     const std::vector<Record>& before, Lean lean) {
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
  const std::vector<Fit> fits = FitsOf(now, after, before, std::min(na, nb));
  Seen seen;
  if (const std::optional<Frontier> frontier = FrontierOf(fits, Record::kSize, lean)) {
    ReadAlongFrontier(fits, *frontier, &reading, &seen);
  } else if (!ReadRecordByRecord(now, after, before, fits, &reading, &seen)) {
    return reading;
  }
  // Records the pack writes past the end of what it read (a finishing pack that keeps records
  // the door put into reused slots).
  for (std::size_t i = nb; i < std::min(na, m); ++i) {
    if (!SameIdentity(now[i], after[i])) return reading;
    reading.positions[i] = {Held::kAfter, now[i] != after[i]};
    seen.after = true;
  }
  for (std::size_t i = na; i < std::min(nb, m); ++i) {
    if (!stale || !SameIdentity(now[i], before[i])) continue;  // else new, or in a reused slot
    reading.positions[i] = {Held::kBefore, now[i] != before[i]};
  }
  reading.state = StateOf(seen, stale, m < na);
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
// Where each question of the file now goes, into `plan`'s questions (the packed ones, the door's
// changes carried over, and the door's new questions after them) and its question map.
void PlaceQuestions(const FileReading& reading, const std::vector<QuestionRecord>& now,
                    const std::vector<QuestionRecord>& after,
                    const std::vector<QuestionRecord>& before,
                    const std::vector<std::uint16_t>& packed_map, RecoveryPlan* plan) {
  // The door cast its votes on the question file as the stop left it.
  std::vector<std::uint16_t>& target = plan->question_map;
  target.assign(now.size(), 0);
  plan->questions = after;
  for (std::size_t p = 0; p < now.size(); ++p) {
    const Reading& at = reading.positions[p];
    switch (at.held) {
      case Held::kAfter:
      case Held::kTorn:
        target[p] = static_cast<std::uint16_t>(p + 1);
        if (at.changed) CarryQuestionChanges(now[p], after[p], &plan->questions[p]);
        break;
      case Held::kBefore:
        target[p] = packed_map[p];
        if (at.changed && target[p] != 0) {
          CarryQuestionChanges(now[p], before[p], &plan->questions[target[p] - 1u]);
        }
        break;
      case Held::kNew:
        plan->questions.push_back(now[p]);
        target[p] = static_cast<std::uint16_t>(plan->questions.size());
        break;
    }
  }
}

// Where each door user of the file now goes, into `plan`'s users and user map, their votes
// moved by the question map that PlaceQuestions made.
void PlaceUsers(const FileReading& reading, const std::vector<UserVoteRecord>& now,
                const std::vector<UserVoteRecord>& after, const std::vector<UserVoteRecord>& before,
                const std::vector<std::uint16_t>& packed_map, RecoveryPlan* plan) {
  const std::vector<std::uint16_t>& question_target = plan->question_map;
  plan->users = after;
  plan->user_map.assign(now.size(), 0);
  for (std::size_t i = 0; i < now.size(); ++i) {
    const Reading& at = reading.positions[i];
    std::uint16_t& target = plan->user_map[i];
    switch (at.held) {
      case Held::kAfter:
      case Held::kTorn:
        target = static_cast<std::uint16_t>(i + 1);
        if (at.changed) CarryUserChanges(now[i], after[i], question_target, &plan->users[i]);
        break;
      case Held::kBefore:
        target = packed_map[i];
        if (at.changed && target != 0) {
          CarryUserChanges(now[i], before[i], question_target, &plan->users[target - 1u]);
        }
        break;
      case Held::kNew: {
        UserVoteRecord cleared = now[i];
        for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) cleared.SetVote(q, 0);
        UserVoteRecord added = cleared;
        CarryUserChanges(now[i], cleared, question_target, &added);
        plan->users.push_back(added);
        target = static_cast<std::uint16_t>(plan->users.size());
        break;
      }
    }
  }
}

bool MapFits(const std::vector<std::uint16_t>& map, std::size_t after) {
  return std::all_of(map.begin(), map.end(), [after](std::uint16_t to) { return to <= after; });
}

}  // namespace

bool SectorsOfEither(std::span<const std::uint8_t> now, std::span<const std::uint8_t> a,
                     std::span<const std::uint8_t> b, std::uint64_t offset) {
  const std::size_t size = now.size();
  for (std::size_t from = 0; from < size;) {
    const std::uint64_t sector_end = (offset + from) / kSectorSize * kSectorSize + kSectorSize;
    const std::size_t to =
        std::min<std::size_t>(size, static_cast<std::size_t>(sector_end - offset));
    const auto piece = now.subspan(from, to - from);
    const auto at = static_cast<std::ptrdiff_t>(from);
    if (!std::equal(piece.begin(), piece.end(), a.begin() + at) &&
        !std::equal(piece.begin(), piece.end(), b.begin() + at)) {
      return false;
    }
    from = to;
  }
  return true;
}

bool CutBetween(std::span<const std::uint8_t> now, std::span<const std::uint8_t> first,
                std::span<const std::uint8_t> second) {
  const auto prefix = std::mismatch(now.begin(), now.end(), first.begin()).first - now.begin();
  const auto suffix = std::mismatch(now.rbegin(), now.rend(), second.rbegin()).first - now.rbegin();
  return static_cast<std::size_t>(prefix + suffix) >= now.size();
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
  // The pack writes KVOT1.DAT wholly, then KVOT2.DAT: where the door's changes leave it open
  // how far a file was written, KVOT2.DAT written tells that KVOT1.DAT was written wholly, and
  // KVOT1.DAT untouched that KVOT2.DAT was not touched.  (Files that a power cut left otherwise
  // are read record by record.)
  FileReading questions = ReadFile(questions_now, questions_after, questions_before, Lean::kAny);
  const bool questions_written =
      questions.state == FileState::kPacked || questions.state == FileState::kHalfWritten;
  const FileReading users = ReadFile(users_now, users_after, users_before,
                                     questions_written ? Lean::kWholly : Lean::kAny);
  if (users.state == FileState::kUntouched) {
    questions = ReadFile(questions_now, questions_after, questions_before, Lean::kUntouched);
  }
  plan.users_state = users.state;
  plan.questions_state = questions.state;
  if (!plan.Explained()) return plan;

  PlaceQuestions(questions, questions_now, questions_after, questions_before, image.question_map,
                 &plan);
  PlaceUsers(users, users_now, users_after, users_before, image.user_map, &plan);
  return plan;
}

}  // namespace kvot
