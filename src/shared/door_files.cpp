// The door's data files.  Both are plain sequences of fixed-size records with no header;
// numbers are little-endian, texts CP437, string[N] is a length byte and N character positions.
// These bytes are shared with other programs: do not change.
//
// KVOT1.DAT, UserVoteRecord, 67 bytes:
//   offset size field
//      0    1  Deleted        0 live, anything else marked for removal
//      1   36  UserName       string[35], compared byte by byte, case-sensitive
//     37   30  Votes          byte 36 + q for question position q = 1 .. 30; 0 = not voted
//
// KVOT2.DAT, QuestionRecord, 1424 bytes; record q (from 1) is question position q:
//   offset size field
//      0    1  Deleted        0 live, anything else removed
//      1    4  StartDate      signed, days since 1 January 1600
//      5    2  reserved       the door's; carried through unchanged
//      7    1  Mandatory      nonzero = every user must vote on it
//      8    1  reserved       the door's; carried through unchanged
//      9    2  AnswerCount    signed, 1 .. 30
//     11   36  CreatedBy      string[35]
//     47   21  Subject        string[20]
//     68   66  QuestionText   string[65]
//    134 1230  Answers        30 x string[40], answer k at 134 + 41 (k - 1)
//   1364   60  VoteCounts     30 x signed 16-bit, count k at 1364 + 2 (k - 1)
#include "shared/door_files.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/dos_error.h"

namespace kvot {
namespace {

// Records read per system call while a table is loaded.
constexpr std::uint32_t kLoadBlockRecords = 64;

// The field of position `position` (1 .. `positions`) of an array of fields starting at `first`;
// any other position is a range error.
template <class Field>
Field AtPosition(Field first, int position, int positions, CodeLocation where) {
  CheckRange(position, 1, positions, where);
  return Element(first, static_cast<std::size_t>(position - 1));
}

}  // namespace

std::uint8_t UserVoteRecord::Vote(int q, CodeLocation where) const {
  return Get(AtPosition(kVotes, q, kVotePositions, where));
}

void UserVoteRecord::SetVote(int q, std::uint8_t value, CodeLocation where) {
  Set(AtPosition(kVotes, q, kVotePositions, where), value);
}

std::string QuestionRecord::Answer(int k, CodeLocation where) const {
  return Get(AtPosition(kAnswers, k, kAnswerPositions, where));
}

void QuestionRecord::SetAnswer(int k, std::string_view text, CodeLocation where) {
  Set(AtPosition(kAnswers, k, kAnswerPositions, where), text);
}

std::int16_t QuestionRecord::VoteCount(int k, CodeLocation where) const {
  return Get(AtPosition(kVoteCounts, k, kAnswerPositions, where));
}

void QuestionRecord::SetVoteCount(int k, std::int16_t count, CodeLocation where) {
  Set(AtPosition(kVoteCounts, k, kAnswerPositions, where), count);
}

template <class Record, int kPositionCount>
Status RecordTable<Record, kPositionCount>::Load(RecordFile& file, std::uint32_t count,
                                                 CodeLocation where) {
  assert(file.record_size() == Record::kSize);
  CheckRange(count, 0, kPositions, where);
  if (Status rc = file.Seek(0); !rc.ok()) return rc;
  std::vector<std::uint8_t> block(kLoadBlockRecords * Record::kSize);
  std::uint32_t loaded = 0;
  while (loaded < count) {
    const std::uint32_t records = std::min(kLoadBlockRecords, count - loaded);
    if (Status rc = file.ReadExact(block.data(), records); !rc.ok()) return rc;
    for (std::uint32_t i = 0; i < records; ++i) {
      std::memcpy(entries_[loaded + i].bytes().data(), block.data() + i * Record::kSize,
                  Record::kSize);
    }
    loaded += records;
  }
  count_ = static_cast<int>(count);
  return Status();
}

template class RecordTable<UserVoteRecord, 1000>;
template class RecordTable<QuestionRecord, 30>;

}  // namespace kvot
