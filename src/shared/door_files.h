// The door's data files: KVOT1.DAT (one `UserVoteRecord` per door user) and KVOT2.DAT (one
// `QuestionRecord` per question), and the fixed tables in which the maintenance run keeps them.
//
// Positions count from 1, as the door counts them: position q of a user's `Votes` is record q of
// KVOT2.DAT.  Every access by position is range-checked and throws RangeCheckError outside the
// table, so damaged counts never index past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_location.h"
#include "platform/coding.h"
#include "platform/record_file.h"
#include "shared/config_record.h"
#include "shared/range_check.h"

namespace kvot {

// One door user: whether the record is marked for removal, the name, and per question position
// whether the user has voted on it.
class UserVoteRecord : public FixedRecord<UserVoteRecord, 67> {
 public:
  static constexpr NumberField<std::uint8_t> kDeleted{0};
  static constexpr StringField kUserName{1, 35};
  static constexpr NumberField<std::uint8_t> kVotes{37};  // Votes[q] is at offset 36 + q
  static constexpr int kVotePositions = 30;

  // 0 = live; any other value = marked for removal (the maintenance run writes 1).
  std::uint8_t Deleted() const { return Get(kDeleted); }
  void SetDeleted(std::uint8_t value) { Set(kDeleted, value); }

  std::string UserName() const { return Get(kUserName); }
  void SetUserName(std::string_view name) { Set(kUserName, name); }
  // The name's characters as stored, at most 35 however large the length byte is.  (Inline:
  // Task 2 compares names about ten times for each BBS user.)
  std::span<const std::uint8_t> UserNameBytes() const {
    return StringFieldBytes(bytes(), kUserName);
  }

  // Position q = 1 .. 30: 0 = not voted on the question at that position, anything else = voted.
  std::uint8_t Vote(int q, CodeLocation where = CodeLocation::Current()) const;
  void SetVote(int q, std::uint8_t value, CodeLocation where = CodeLocation::Current());
};

// One question: its answers, their vote counts and its marks.
class QuestionRecord : public FixedRecord<QuestionRecord, 1424> {
 public:
  static constexpr NumberField<std::uint8_t> kDeleted{0};
  static constexpr NumberField<std::int32_t> kStartDate{1};
  static constexpr NumberField<std::uint8_t> kMandatory{7};
  static constexpr NumberField<std::int16_t> kAnswerCount{9};
  static constexpr StringField kCreatedBy{11, 35};
  static constexpr StringField kSubject{47, 20};
  static constexpr StringField kQuestionText{68, 65};
  static constexpr StringField kAnswers{134, 40};                // answer k at 134 + 41 (k - 1)
  static constexpr NumberField<std::int16_t> kVoteCounts{1364};  // count k at 1364 + 2 (k - 1)
  static constexpr int kAnswerPositions = 30;

  // 0 = live; any other value = removed (the maintenance run writes 1 when it moves it out).
  std::uint8_t Deleted() const { return Get(kDeleted); }
  void SetDeleted(std::uint8_t value) { Set(kDeleted, value); }
  // Days since 1 January 1600 (day 0).
  std::int32_t StartDate() const { return Get(kStartDate); }
  void SetStartDate(std::int32_t day_number) { Set(kStartDate, day_number); }
  // Nonzero = every user must vote on the question.
  std::uint8_t Mandatory() const { return Get(kMandatory); }
  void SetMandatory(std::uint8_t value) { Set(kMandatory, value); }
  // The number of answers in use, 1 .. 30 in a sound record; read as stored, never trusted.
  std::int16_t AnswerCount() const { return Get(kAnswerCount); }
  void SetAnswerCount(std::int16_t count) { Set(kAnswerCount, count); }

  std::string CreatedBy() const { return Get(kCreatedBy); }
  void SetCreatedBy(std::string_view text) { Set(kCreatedBy, text); }
  std::string Subject() const { return Get(kSubject); }
  void SetSubject(std::string_view text) { Set(kSubject, text); }
  std::string QuestionText() const { return Get(kQuestionText); }
  void SetQuestionText(std::string_view text) { Set(kQuestionText, text); }

  // Answer k = 1 .. 30.
  std::string Answer(int k, CodeLocation where = CodeLocation::Current()) const;
  void SetAnswer(int k, std::string_view text, CodeLocation where = CodeLocation::Current());
  std::int16_t VoteCount(int k, CodeLocation where = CodeLocation::Current()) const;
  void SetVoteCount(int k, std::int16_t count, CodeLocation where = CodeLocation::Current());
};

// A table of records at positions 1 .. kPositions, with a count of the positions in use.  Every
// position holds a record (all zero bytes until stored).
template <class Record, int kPositionCount>
class RecordTable {
 public:
  using RecordType = Record;
  static constexpr int kPositions = kPositionCount;

  RecordTable() : entries_(kPositions) {}

  Record& At(int position, CodeLocation where = CodeLocation::Current()) {
    CheckRange(position, 1, kPositions, where);
    return entries_[static_cast<std::size_t>(position - 1)];
  }
  const Record& At(int position, CodeLocation where = CodeLocation::Current()) const {
    CheckRange(position, 1, kPositions, where);
    return entries_[static_cast<std::size_t>(position - 1)];
  }

  int count() const { return count_; }
  void set_count(int count, CodeLocation where = CodeLocation::Current()) {
    CheckRange(count, 0, kPositions, where);
    count_ = count;
  }

  // Reads `count` records from the start of `file` into positions 1 .. count and makes that
  // the count in use.  A count larger than the table throws RangeCheckError before anything is
  // read.  Returns ok or the failure of the read (fewer records than `count` is 100).
  Status Load(RecordFile& file, std::uint32_t count, CodeLocation where = CodeLocation::Current());

 private:
  std::vector<Record> entries_;
  int count_ = 0;
};

// KVOT1.DAT in memory: up to 1000 door users, `UserCount` of them in use.
class UserTable : public RecordTable<UserVoteRecord, 1000> {
 public:
  int UserCount() const { return count(); }
};

// KVOT2.DAT in memory: up to 30 questions in file order.
class QuestionTable : public RecordTable<QuestionRecord, 30> {
 public:
  int QuestionCount() const { return count(); }
};

// The records' file names, appended to DataPath as it is stored.
inline constexpr const char* kUserVoteFileName = "KVOT1.DAT";
inline constexpr const char* kQuestionFileName = "KVOT2.DAT";

extern template class RecordTable<UserVoteRecord, 1000>;
extern template class RecordTable<QuestionRecord, 30>;

}  // namespace kvot
