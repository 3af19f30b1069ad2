// What a JAM save cuts off before it appends: the leftovers of a save that was stopped half way
// (by this version, which flushes text and header before the index record, or by an older one
// that wrote the index record first), and never what an index record reaches or more than one
// stopped save can leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jam_test_support.h"
#include "msgbase/jam_base.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using testing::AppendField32;
using testing::Field32;

class JamRepairTest : public testing::JamAreaTest {
 public:  // for the damage of each case's row
  using JamAreaTest::AreaFile;
  using JamAreaTest::Bytes;
  using JamAreaTest::WriteArea;

  // An area with two messages; `header_end_` and `text_end_` are where they end.
  void SetUp() override {
    auto base = Open(/*create=*/true);
    ASSERT_EQ(Post(*base, "Ann", "Bob", "One", "first text\r"), 0);
    ASSERT_EQ(Post(*base, "Ann", "Cid", "Two", "second text\r"), 0);
    header_end_ = Bytes(".jhr").size();
    text_end_ = Bytes(".jdt").size();
    second_header_ = Field32(Bytes(".jdx"), 12);
  }

  void Append(const std::string& extension, const ByteVector& bytes) {
    ByteVector file = this->Bytes(extension);
    file.insert(file.end(), bytes.begin(), bytes.end());
    WriteArea(extension, file);
  }

  // The bytes of the second message's header, as a stopped save would have appended a copy.
  ByteVector SecondHeader() {
    const ByteVector jhr = this->Bytes(".jhr");
    return ByteVector(jhr.begin() + static_cast<std::ptrdiff_t>(second_header_), jhr.end());
  }

  void AppendIndexRecord(std::uint32_t crc, std::uint32_t offset) {
    ByteVector record;
    AppendField32(record, crc);
    AppendField32(record, offset);
    Append(".jdx", record);
  }

  // The subjects a reader finds, in number order, and the numbers.
  std::vector<std::string> Subjects(std::vector<std::uint32_t>* numbers) {
    auto reader = Open();
    std::vector<std::string> subjects;
    for (reader->SeekFrom(1); reader->SeekFound(); reader->SeekNext()) {
      reader->LoadHeader();
      numbers->push_back(static_cast<std::uint32_t>(reader->GetMsgNumber()));
      subjects.push_back(reader->GetSubject());
    }
    return subjects;
  }

  std::size_t header_end_ = 0;
  std::size_t text_end_ = 0;
  std::uint32_t second_header_ = 0;
};

TEST_F(JamRepairTest, WhatAStoppedSaveLeftIsCutOffBeforeTheNextMessage) {
  const struct {
    const char* row;
    std::function<void(JamRepairTest&)> damage;
  } cases[] = {
      {"text without its header (stopped before the header was written)",
       [](JamRepairTest& t) { t.Append(".jdt", ByteVector(300, 'x')); }},
      {"text and a header cut short",
       [](JamRepairTest& t) {
         t.Append(".jdt", ByteVector(300, 'x'));
         ByteVector header = t.SecondHeader();
         header.resize(50);
         t.Append(".jhr", header);
       }},
      {"text and a whole header, no index record (stopped before the record)",
       [](JamRepairTest& t) {
         t.Append(".jdt", ByteVector(12, 'x'));
         t.Append(".jhr", t.SecondHeader());
       }},
      {"part of an index record",
       [](JamRepairTest& t) {
         t.Append(".jdx", {0xEE, 0xEE, 0xEE});
       }},
      {"an index record pointing at the end of the .jhr (an older version's stop)",
       [](JamRepairTest& t) {
         t.Append(".jdt", ByteVector(12, 'x'));
         t.AppendIndexRecord(JamStringCrc("Dee"), static_cast<std::uint32_t>(t.header_end_));
       }},
      {"an index record and a header whose text never reached the .jdt",
       [](JamRepairTest& t) {
         ByteVector header = t.SecondHeader();
         testing::SetField32(header, jam::MessageHeader::kTextOffset.offset,
                             static_cast<std::uint32_t>(t.text_end_));
         testing::SetField32(header, jam::MessageHeader::kTextLength.offset, 500);
         t.Append(".jhr", header);
         t.AppendIndexRecord(JamStringCrc("Cid"), static_cast<std::uint32_t>(t.header_end_));
       }},
      {"an index record pointing at bytes that are no header",
       [](JamRepairTest& t) {
         t.Append(".jhr", ByteVector(100, 0));
         t.AppendIndexRecord(JamStringCrc("Dee"), static_cast<std::uint32_t>(t.header_end_));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    RemoveArea();
    SetUp();
    c.damage(*this);
    auto base = Open();
    // What a posting reserves before its save: the number just below the one it will take.
    EXPECT_EQ(base->GetHighMsgNumber(), 2);
    ASSERT_EQ(Post(*base, "Ann", "Dee", "Three", "third text\r"), 0);
    EXPECT_EQ(base->GetMsgNumber(), 3);
    // The new message follows the saved ones directly, and nothing is left after it.
    const ByteVector jdx = Bytes(".jdx");
    ASSERT_EQ(jdx.size(), 3 * jam::kIndexRecordSize);
    EXPECT_EQ(Field32(jdx, 20), header_end_);
    const ByteVector jhr = Bytes(".jhr");
    EXPECT_EQ(Field32(jhr, header_end_ + jam::MessageHeader::kTextOffset.offset), text_end_);
    EXPECT_EQ(jhr.size(),
              header_end_ + jam::kFixedHeaderSize +
                  Field32(jhr, header_end_ + jam::MessageHeader::kSubfieldLength.offset));
    EXPECT_EQ(Bytes(".jdt").size(), text_end_ + 11);
    std::vector<std::uint32_t> numbers;
    EXPECT_EQ(Subjects(&numbers), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3}));
  }
}

TEST_F(JamRepairTest, WhatAnIndexRecordReachesOrOneSaveCannotLeaveStays) {
  const struct {
    const char* row;
    std::function<void(JamRepairTest&)> damage;
    std::uint32_t number;  // of the next message
    bool jhr_kept;         // the bytes past the last header stay
  } cases[] = {
      {"a removed message's index record at the end",
       [](JamRepairTest& t) { t.AppendIndexRecord(0xFFFFFFFF, 0xFFFFFFFF); }, 4, true},
      {"two whole headers past the index: more than a stopped save leaves",
       [](JamRepairTest& t) {
         t.Append(".jhr", t.SecondHeader());
         t.Append(".jhr", t.SecondHeader());
       },
       3, true},
      {"an earlier index record reaching a header past the last one",
       [](JamRepairTest& t) {
         // Another program moved the first message's header to the end.
         ByteVector jdx = t.Bytes(".jdx");
         testing::SetField32(jdx, 4, static_cast<std::uint32_t>(t.header_end_));
         t.WriteArea(".jdx", jdx);
         t.Append(".jhr", t.SecondHeader());
       },
       3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    RemoveArea();
    SetUp();
    c.damage(*this);
    const std::size_t jhr_before = Bytes(".jhr").size();
    auto base = Open();
    ASSERT_EQ(Post(*base, "Ann", "Dee", "Three", "third text\r"), 0);
    EXPECT_EQ(base->GetMsgNumber(), c.number);
    const ByteVector jdx = Bytes(".jdx");
    EXPECT_EQ(Field32(jdx, jdx.size() - 4), jhr_before) << "appended after what was there";
  }
}

TEST_F(JamRepairTest, ADamagedIndexRecordNamingThePlacePastTheEndNeverNamesTheNewHeader) {
  // The first message's index record names the end of the .jhr, where the next header would go.
  ByteVector jdx = Bytes(".jdx");
  testing::SetField32(jdx, 4, static_cast<std::uint32_t>(header_end_));
  WriteArea(".jdx", jdx);
  auto base = Open();
  ASSERT_EQ(Post(*base, "Ann", "Dee", "Three", "third text\r"), 0);
  EXPECT_GT(Field32(Bytes(".jdx"), 20), header_end_);
  auto reader = Open();
  std::vector<std::string> seen;
  for (reader->SeekFrom(1); reader->SeekFound(); reader->SeekNext()) {
    reader->LoadHeader();
    seen.push_back(reader->LoadedDamage() == MessageDamage::kNone ? reader->GetSubject()
                                                                  : "damaged");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"damaged", "Two", "Three"}));
}

TEST_F(JamRepairTest, ACutTheNextSaveMakesIsOnDiskBeforeItAppends) {
  Append(".jdt", ByteVector(300, 'x'));
  Append(".jhr", SecondHeader());
  std::vector<std::string> steps;
  files().SetObserver([&](const FileEvent& event) {
    const std::string name = event.path.substr(event.path.find_last_of('/') + 1);
    if (event.kind == FileEvent::Kind::kTruncate) steps.push_back("cut " + name);
    if (event.kind == FileEvent::Kind::kSync) steps.push_back("flush " + name);
    if (event.kind == FileEvent::Kind::kWrite) steps.push_back("write " + name);
  });
  auto base = Open();
  const std::uint16_t result = Post(*base, "Ann", "Dee", "Three", "third text\r");
  files().SetObserver(nullptr);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "cut AREA.jhr", "flush AREA.jhr", "cut AREA.jdt", "flush AREA.jdt",
                       "write AREA.jdt", "write AREA.jhr", "flush AREA.jdt", "flush AREA.jhr",
                       "write AREA.jhr", "flush AREA.jhr", "write AREA.jdx", "flush AREA.jdx"}));
}

}  // namespace
}  // namespace kvot::msg
