#include "shared/door_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/dos_error.h"
#include "test_support.h"

namespace kvot {
namespace {

struct FieldCase {
  const char* field;
  std::function<void(QuestionRecord&)> set;
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

TEST(UserVoteRecordTest, FieldsSitAtTheirOffsets) {
  UserVoteRecord record;
  record.bytes()[5] = 0xEE;  // a string tail
  record.SetDeleted(2);
  record.SetUserName("Bob");
  record.SetVote(1, 7);
  record.SetVote(30, 9);
  const auto bytes = record.bytes();
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 6),
            (std::vector<std::uint8_t>{3, 'B', 'o', 'b', 0xEE}));
  EXPECT_EQ(bytes[37], 7);
  EXPECT_EQ(bytes[66], 9);
  EXPECT_EQ(record.UserName(), "Bob");
  EXPECT_EQ(record.Vote(30), 9);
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
  record.bytes()[1] = 200;
  EXPECT_EQ(record.UserName().size(), 35u);
  EXPECT_EQ(record.UserNameBytes().size(), 35u);
  EXPECT_EQ(record.UserNameBytes().data(), record.bytes().data() + 2);
}

TEST(QuestionRecordTest, FieldsSitAtTheirOffsetsAndLeaveEveryOtherByteAlone) {
  const FieldCase cases[] = {
      {"Deleted", [](QuestionRecord& r) { r.SetDeleted(2); }, 0, {2}},
      {"StartDate", [](QuestionRecord& r) { r.SetStartDate(144271); }, 1, {0x8F, 0x33, 0x02, 0}},
      {"Mandatory", [](QuestionRecord& r) { r.SetMandatory(1); }, 7, {1}},
      {"AnswerCount", [](QuestionRecord& r) { r.SetAnswerCount(-2); }, 9, {0xFE, 0xFF}},
      {"CreatedBy", [](QuestionRecord& r) { r.SetCreatedBy("Al"); }, 11, {2, 'A', 'l'}},
      {"Subject", [](QuestionRecord& r) { r.SetSubject("Hi"); }, 47, {2, 'H', 'i'}},
      {"QuestionText", [](QuestionRecord& r) { r.SetQuestionText("Q"); }, 68, {1, 'Q'}},
      {"Answer 1", [](QuestionRecord& r) { r.SetAnswer(1, "Y"); }, 134, {1, 'Y'}},
      {"Answer 30", [](QuestionRecord& r) { r.SetAnswer(30, "N"); }, 134 + 41 * 29, {1, 'N'}},
      {"VoteCount 1", [](QuestionRecord& r) { r.SetVoteCount(1, 258); }, 1364, {2, 1}},
      {"VoteCount 30", [](QuestionRecord& r) { r.SetVoteCount(30, -1); }, 1422, {0xFF, 0xFF}},
  };
  for (const FieldCase& c : cases) {
    QuestionRecord record;
    for (std::uint8_t& b : record.bytes()) b = 0xEE;
    c.set(record);
    for (std::size_t i = 0; i < QuestionRecord::kSize; ++i) {
      const bool in_field = i >= c.offset && i < c.offset + c.bytes.size();
      const std::uint8_t expected = in_field ? c.bytes[i - c.offset] : 0xEE;
      ASSERT_EQ(record.bytes()[i], expected) << c.field << ", byte " << i;
    }
  }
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
    testing::WriteBytes(path_, bytes);
  }

  testing::TempDir dir_;
  std::string path_ = dir_.File("KVOT1.DAT");
};

TEST_F(RecordTableTest, PositionsOutsideTheTableAreRangeErrors) {
  UserTable users;
  QuestionTable questions;
  EXPECT_NO_THROW(users.At(1));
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
  RecordFile file;
  ASSERT_EQ(file.Open(path_, UserVoteRecord::kSize, kOpenReadWrite), dos::kOk);
  std::uint32_t count = 0;
  ASSERT_EQ(file.SizeInRecords(&count), dos::kOk);
  ASSERT_EQ(count, 130u);
  UserTable users;
  ASSERT_EQ(users.Load(file, count), dos::kOk);
  EXPECT_EQ(users.UserCount(), 130);
  for (int i : {1, 64, 65, 130}) EXPECT_EQ(users.At(i).UserName(), "U" + std::to_string(i));
}

TEST_F(RecordTableTest, TooManyRecordsAreARangeErrorBeforeAnythingIsRead) {
  testing::WriteBytes(path_, {});  // the count alone decides
  RecordFile file;
  ASSERT_EQ(file.Open(path_, QuestionRecord::kSize, kOpenReadWrite), dos::kOk);
  QuestionTable questions;
  EXPECT_THROW(questions.Load(file, 31), RangeCheckError);
  EXPECT_EQ(questions.QuestionCount(), 0);
  EXPECT_EQ(questions.Load(file, 0), dos::kOk);  // an empty question file is valid
}

TEST_F(RecordTableTest, FewerRecordsThanCountedIsReadPastEnd) {
  WriteUsers(3);
  RecordFile file;
  ASSERT_EQ(file.Open(path_, UserVoteRecord::kSize, kOpenReadWrite), dos::kOk);
  UserTable users;
  EXPECT_EQ(users.Load(file, 4), dos::kReadPastEnd);
}

}  // namespace
}  // namespace kvot
