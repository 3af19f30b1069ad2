#include "maintenance/maintenance_journal.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "test_support.h"

namespace kvot {
namespace {

Posting Reservation(std::uint32_t position, std::string_view subject,
                    std::int32_t high_before = 7) {
  Posting posting;
  posting.question.position = position;
  posting.question.question.SetSubject(subject);
  posting.question.question.SetStartDate(144271);
  posting.high_before = high_before;
  return posting;
}

PackImage Image(std::size_t users, std::size_t questions) {
  PackImage image;
  image.users.assign(users * UserVoteRecord::kSize, 0x55);
  image.questions.assign(questions * QuestionRecord::kSize, 0x66);
  image.users_before.assign((users + 1) * UserVoteRecord::kSize, 0x77);
  image.questions_before.assign((questions + 2) * QuestionRecord::kSize, 0x88);
  return image;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> entries) {
  std::vector<std::uint8_t> bytes;
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

TEST(MaintenanceJournalTest, EntryLayout) {
  const std::vector<std::uint8_t> post = EncodePostingEntry(true, Reservation(0x0102, "Modems"));
  ASSERT_EQ(post.size(), 4u + 4 + 2 + 4 + QuestionRecord::kSize + 4);
  EXPECT_EQ(std::string(post.begin(), post.begin() + 4), "POST");
  EXPECT_EQ(post[4], 0x96);  // the payload's length, 1430, low byte first
  EXPECT_EQ(post[5], 0x05);
  EXPECT_EQ(post[8], 0x02);  // the position, low byte first
  EXPECT_EQ(post[9], 0x01);
  EXPECT_EQ(post[10], 7);  // the highest message number before the save
  EXPECT_EQ(post[14 + QuestionRecord::kSubject.offset], 6);  // the record follows

  const std::vector<std::uint8_t> pend = EncodePostingEntry(false, Reservation(0x0102, "Modems"));
  EXPECT_EQ(std::string(pend.begin(), pend.begin() + 4), "POSP");
  // Only the tag's last byte differs: a reservation becomes a posting by one byte written.
  EXPECT_TRUE(std::equal(pend.begin() + 4, pend.end(), post.begin() + 4));

  const std::vector<std::uint8_t> pack = EncodePackEntry(Image(2, 1));
  EXPECT_EQ(std::string(pack.begin(), pack.begin() + 4), "PACK");
  const std::size_t after = 8 + 2 * UserVoteRecord::kSize + QuestionRecord::kSize;
  const std::size_t before = 8 + 3 * UserVoteRecord::kSize + 3 * QuestionRecord::kSize;
  EXPECT_EQ(pack.size(), 4 + 4 + after + before + 4);
  EXPECT_EQ(pack[8], 2);              // users after packing
  EXPECT_EQ(pack[12], 1);             // questions after packing
  EXPECT_EQ(pack[8 + after], 3);      // users before
  EXPECT_EQ(pack[8 + after + 4], 3);  // questions before
}

TEST(MaintenanceJournalTest, DecodesSoundEntriesAndStopsAtATornOrDamagedOne) {
  const std::vector<std::uint8_t> posted_1 = EncodePostingEntry(true, Reservation(1, "One"));
  const std::vector<std::uint8_t> pending_2 = EncodePostingEntry(false, Reservation(2, "Two"));
  const std::vector<std::uint8_t> posted_3 = EncodePostingEntry(true, Reservation(3, "Three"));
  const std::vector<std::uint8_t> pack = EncodePackEntry(Image(3, 2));
  std::vector<std::uint8_t> torn_pack(pack.begin(), pack.end() - 1);
  std::vector<std::uint8_t> damaged = posted_3;
  damaged[200] ^= 0x01;
  std::vector<std::uint8_t> unknown = posted_3;
  unknown[0] = 'X';

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> posted;
    bool pack;
    std::size_t sound;
  } cases[] = {
      {"empty", {}, {}, false, 0},
      {"postings", Joined({posted_1, pending_2, posted_3}), {1, 3}, false, 3 * posted_1.size()},
      {"postings and pack", Joined({posted_1, pack}), {1}, true, posted_1.size() + pack.size()},
      {"torn pack", Joined({posted_1, torn_pack}), {1}, false, posted_1.size()},
      {"a few bytes of an entry", Joined({posted_1, {'P', 'O'}}), {1}, false, posted_1.size()},
      {"damaged payload", Joined({posted_1, damaged, pack}), {1}, false, posted_1.size()},
      {"unknown tag", Joined({unknown, posted_1}), {}, false, 0},
  };
  for (const auto& c : cases) {
    const JournalContents contents = DecodeJournal(c.bytes);
    std::vector<std::uint32_t> positions;
    for (const MovedQuestion& posted : contents.posted) positions.push_back(posted.position);
    EXPECT_EQ(positions, c.posted) << c.name;
    EXPECT_EQ(contents.pack.has_value(), c.pack) << c.name;
    EXPECT_EQ(contents.sound_length, c.sound) << c.name;
    EXPECT_EQ(contents.file_length, c.bytes.size()) << c.name;
  }
  const JournalContents with_pack = DecodeJournal(Joined({posted_1, pack}));
  EXPECT_EQ(*with_pack.pack, Image(3, 2));
  EXPECT_EQ(with_pack.pack_offset, posted_1.size());
  EXPECT_FALSE(with_pack.pack_done);
  EXPECT_EQ(with_pack.posted[0].question.Subject(), "One");
  const JournalContents pending = DecodeJournal(Joined({posted_1, pending_2}));
  ASSERT_EQ(pending.pending.size(), 1u);
  EXPECT_EQ(pending.pending[0].question.position, 2u);
  EXPECT_EQ(pending.pending[0].high_before, 7);
}

TEST(MaintenanceJournalTest, WriterReservesConfirmsCancelsAndCutsATornTail) {
  testing::TempDir dir;
  const std::string path = dir.File("KVOTZTK.JNL");
  const std::vector<std::uint8_t> posted_1 = EncodePostingEntry(true, Reservation(1, "One"));
  testing::WriteBytes(path, Joined({posted_1, {'P', 'A', 'C'}}));

  JournalWriter writer(path);
  ASSERT_EQ(writer.Open(posted_1.size()), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(path), posted_1);  // the torn tail is gone
  std::uint64_t second = 0;
  std::uint64_t third = 0;
  ASSERT_EQ(writer.ReservePosting(Reservation(2, "Two"), &second), dos::kOk);
  ASSERT_EQ(writer.ReservePosting(Reservation(3, "Three"), &third), dos::kOk);
  EXPECT_EQ(second, posted_1.size());
  ASSERT_EQ(writer.ConfirmPosting(second), dos::kOk);
  ASSERT_EQ(writer.CancelPosting(third), dos::kOk);
  ASSERT_EQ(writer.AppendPack(Image(1, 1)), dos::kOk);
  JournalContents contents;
  ASSERT_EQ(ReadJournal(path, &contents), dos::kOk);
  EXPECT_FALSE(contents.pack_done);
  ASSERT_EQ(writer.AppendPackDone(), dos::kOk);
  ASSERT_EQ(writer.Sync(), dos::kOk);
  ASSERT_EQ(writer.Close(), dos::kOk);

  ASSERT_EQ(ReadJournal(path, &contents), dos::kOk);
  ASSERT_EQ(contents.posted.size(), 2u);
  EXPECT_EQ(contents.posted[1].question.Subject(), "Two");
  EXPECT_EQ(contents.pack, Image(1, 1));
  EXPECT_TRUE(contents.pack_done);
  EXPECT_EQ(contents.sound_length, contents.file_length);

  ASSERT_EQ(RemoveJournal(path), dos::kOk);
  EXPECT_FALSE(testing::PathExists(path));
  ASSERT_EQ(ReadJournal(path, &contents), dos::kOk);
  EXPECT_FALSE(contents.exists);
  EXPECT_EQ(RemoveJournal(path), dos::kOk);  // nothing to remove is not an error
}

TEST(MaintenanceJournalTest, AFailedAppendLeavesNoTornEntry) {
  testing::TempDir dir;
  const std::string path = dir.File("KVOTZTK.JNL");
  JournalWriter writer(path);
  ASSERT_EQ(writer.Open(0), dos::kOk);
  std::uint64_t entry = 0;
  ASSERT_EQ(writer.ReservePosting(Reservation(1, "One"), &entry), dos::kOk);
  SetWriteFaultHook([](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
    *before = 100;
    return dos::kDiskWriteError;
  });
  EXPECT_EQ(writer.AppendPack(Image(10, 3)), dos::kDiskWriteError);
  SetWriteFaultHook(nullptr);
  EXPECT_EQ(testing::ReadBytes(path), EncodePostingEntry(false, Reservation(1, "One")));
}

}  // namespace
}  // namespace kvot
