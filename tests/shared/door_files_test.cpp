/*
 * Pins the byte layout of the user and question records and the way their tables are loaded from a
 * file. The layout tests give literal offsets and bytes to ExpectLayout, which tries each setter
 * and getter separately, so an error shared by both still shows. The table tests write a file in
 * memory, open it as a RecordFile with the record's size and pass a record count to Load.
 * Positions and counts out of range throw RangeCheckError, while a file that ends too soon is
 * reported by a returned DOS error code.
 */
#include "shared/door_files.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/memory_file_system.h"
#include "record_layout.h"
#include "test_support.h"

namespace kvot {
namespace {

using testing::StringLayout;
using testing::Text;

TEST(UserVoteRecordTest, EveryFieldSitsAtItsOffset) {
  using U = UserVoteRecord;
  using Row = testing::FieldLayout<U>;
  // The name takes a length byte and 35 characters, bytes 1 to 36, so vote q stands at 36 + q.
  // Checking the first and last vote fixes both ends of the array: 37 and 66.
  testing::ExpectLayout<U>({
      Row{"Deleted",
          0,
          {2},
          [](U& r) { r.SetDeleted(2); },
          [](const U& r) { return Text(r.Deleted()); },
          "2"},
      StringLayout<U>(
          "UserName", 1, 35, [](U& r, const std::string& name) { r.SetUserName(name); },
          [](const U& r) { return r.UserName(); }),
      Row{"Votes 1",
          37,
          {7},
          [](U& r) { r.SetVote(1, 7); },
          [](const U& r) { return Text(r.Vote(1)); },
          "7"},
      Row{"Votes 30",
          66,
          {9},
          [](U& r) { r.SetVote(30, 9); },
          [](const U& r) { return Text(r.Vote(30)); },
          "9"},
  });
}

TEST(UserVoteRecordTest, VotePositionsOutsideOneToThirtyAreRangeErrors) {
  UserVoteRecord record;
  for (int q : {0, 31, -1, 255}) {
    EXPECT_THROW(record.Vote(q), RangeCheckError) << q;
    EXPECT_THROW(record.SetVote(q, 1), RangeCheckError) << q;
  }
}

TEST(UserVoteRecordTest, ADamagedNameLengthIsReadAsTheWholeField) {
  UserVoteRecord record;
  // Byte 1 is the length byte of the name. A length of 200 is cut to the capacity of 35, so
  // reading stays inside the field. The pointer check below shows that UserNameBytes looks into
  // the record itself, so its result must not outlive the record.
  record.bytes()[1] = 200;
  EXPECT_EQ(record.UserName().size(), 35u);
  EXPECT_EQ(record.UserNameBytes().size(), 35u);
  EXPECT_EQ(record.UserNameBytes().data(), record.bytes().data() + 2);
}

TEST(QuestionRecordTest, EveryFieldSitsAtItsOffset) {
  using Q = QuestionRecord;
  using Row = testing::FieldLayout<Q>;
  // Numbers are stored low byte first: 144271 is 0x0002338F, giving 8F 33 02 00, and -2 in 16 bits
  // gives FE FF. An answer takes 41 bytes, a length and 40 characters, so answer 30 starts at 134
  // + 41 * 29 = 1323 and ends just before the vote counts at 1364. Those take two bytes each,
  // which puts the 30th at 1364 + 58 = 1422.
  testing::ExpectLayout<Q>({
      Row{"Deleted",
          0,
          {2},
          [](Q& r) { r.SetDeleted(2); },
          [](const Q& r) { return Text(r.Deleted()); },
          "2"},
      Row{"StartDate",
          1,
          {0x8F, 0x33, 0x02, 0},
          [](Q& r) { r.SetStartDate(144271); },
          [](const Q& r) { return Text(r.StartDate()); },
          "144271"},
      Row{"Mandatory",
          7,
          {1},
          [](Q& r) { r.SetMandatory(1); },
          [](const Q& r) { return Text(r.Mandatory()); },
          "1"},
      Row{"AnswerCount",
          9,
          {0xFE, 0xFF},
          [](Q& r) { r.SetAnswerCount(-2); },
          [](const Q& r) { return Text(r.AnswerCount()); },
          "-2"},
      StringLayout<Q>(
          "CreatedBy", 11, 35, [](Q& r, const std::string& text) { r.SetCreatedBy(text); },
          [](const Q& r) { return r.CreatedBy(); }),
      StringLayout<Q>(
          "Subject", 47, 20, [](Q& r, const std::string& text) { r.SetSubject(text); },
          [](const Q& r) { return r.Subject(); }),
      StringLayout<Q>(
          "QuestionText", 68, 65, [](Q& r, const std::string& text) { r.SetQuestionText(text); },
          [](const Q& r) { return r.QuestionText(); }),
      StringLayout<Q>(
          "Answer 1", 134, 40, [](Q& r, const std::string& text) { r.SetAnswer(1, text); },
          [](const Q& r) { return r.Answer(1); }),
      StringLayout<Q>(
          "Answer 30", 134 + 41 * 29, 40,
          [](Q& r, const std::string& text) { r.SetAnswer(30, text); },
          [](const Q& r) { return r.Answer(30); }),
      Row{"VoteCount 1",
          1364,
          {2, 1},
          [](Q& r) { r.SetVoteCount(1, 258); },
          [](const Q& r) { return Text(r.VoteCount(1)); },
          "258"},
      Row{"VoteCount 30",
          1422,
          {0xFF, 0xFF},
          [](Q& r) { r.SetVoteCount(30, -1); },
          [](const Q& r) { return Text(r.VoteCount(30)); },
          "-1"},
  });
}

TEST(QuestionRecordTest, ReadsBackWhatWasSetAndChecksAnswerPositions) {
  QuestionRecord record;
  record.SetStartDate(-5);
  record.SetAnswerCount(31);
  record.SetAnswer(2, "Maybe");
  record.SetVoteCount(2, 12);
  EXPECT_EQ(record.StartDate(), -5);
  EXPECT_EQ(record.AnswerCount(), 31);  // read as stored; the caller must not trust it
  EXPECT_EQ(record.Answer(2), "Maybe");
  EXPECT_EQ(record.VoteCount(2), 12);
  // The stored count of 31 is one past the last answer, so using it as a position is stopped by
  // the range check.
  EXPECT_THROW(record.Answer(record.AnswerCount()), RangeCheckError);
  EXPECT_THROW(record.VoteCount(0), RangeCheckError);
}

class RecordTableTest : public ::testing::Test {
 protected:
  // A KVOT1.DAT of `count` users named U1, U2, ... and `tail` bytes of a partial record.
  void WriteUsers(int count, std::size_t tail = 0) {
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i <= count; ++i) {
      UserVoteRecord record;
      record.SetUserName("U" + std::to_string(i));
      bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    }
    bytes.insert(bytes.end(), tail, 0x55);
    testing::WriteBytes(files_, path_, bytes);
  }

  MemoryFileSystem files_;
  std::string path_ = "/KVOT1.DAT";
};

TEST_F(RecordTableTest, PositionsOutsideTheTableAreRangeErrors) {
  UserTable users;
  QuestionTable questions;
  EXPECT_NO_THROW(users.At(1));
  // Nothing has been loaded, so At checks the position against the table's capacity and not
  // against its current count.
  EXPECT_NO_THROW(users.At(1000));
  EXPECT_THROW(users.At(0), RangeCheckError);
  EXPECT_THROW(users.At(1001), RangeCheckError);
  EXPECT_NO_THROW(questions.At(30));
  EXPECT_THROW(questions.At(31), RangeCheckError);
  EXPECT_THROW(users.set_count(1001), RangeCheckError);
  EXPECT_THROW(questions.set_count(-1), RangeCheckError);
}

TEST_F(RecordTableTest, LoadsEveryWholeRecordInFileOrder) {
  WriteUsers(130, 40);  // more than one read block, and a partial last record
  RecordFile file(files_);
  ASSERT_EQ(file.Open(path_, UserVoteRecord::kSize, kOpenReadWrite), dos::kOk);
  std::uint32_t count = 0;
  ASSERT_EQ(file.SizeInRecords(&count), dos::kOk);
  // The file holds 130 * 67 + 40 = 8750 bytes; the 40 left over are not counted as a record.
  ASSERT_EQ(count, 130u);
  UserTable users;
  ASSERT_EQ(users.Load(file, count), dos::kOk);
  EXPECT_EQ(users.UserCount(), 130);
  for (int i : {1, 64, 65, 130}) EXPECT_EQ(users.At(i).UserName(), "U" + std::to_string(i));
}

TEST_F(RecordTableTest, TooManyRecordsAreARangeErrorBeforeAnythingIsRead) {
  testing::WriteBytes(files_, path_, {});  // the count alone decides
  RecordFile file(files_);
  ASSERT_EQ(file.Open(path_, QuestionRecord::kSize, kOpenReadWrite), dos::kOk);
  QuestionTable questions;
  // The file is empty, so a read would have ended in an error code. The exception shows that the
  // count is compared with the capacity of 30 first, and the table's own count stays 0.
  EXPECT_THROW(questions.Load(file, 31), RangeCheckError);
  EXPECT_EQ(questions.QuestionCount(), 0);
  EXPECT_EQ(questions.Load(file, 0), dos::kOk);  // an empty question file is valid
}

TEST_F(RecordTableTest, FewerRecordsThanCountedIsReadPastEnd) {
  WriteUsers(3);
  RecordFile file(files_);
  ASSERT_EQ(file.Open(path_, UserVoteRecord::kSize, kOpenReadWrite), dos::kOk);
  UserTable users;
  // Four fits the table, so the range check passes and the shortage is found only while reading.
  EXPECT_EQ(users.Load(file, 4), dos::kReadPastEnd);
}

}  // namespace
}  // namespace kvot
