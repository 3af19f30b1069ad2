/*
 * Checks the maintenance journal at three levels: the bytes of its entries, how DecodeJournal
 * reads them, and how JournalWriter changes them on disk. Entries share one frame: a 4-byte tag, a
 * 32-bit payload length, the payload and a 32-bit check value over length and payload. Decoding
 * stops at the first entry it refuses and reports the length before it as sound. The writer is
 * opened with the length to keep, cuts off the rest, and then reserves, confirms, cancels or
 * appends entries. The expected files are built with the same encoders, joined in order.
 */
#include "maintenance/maintenance_journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "test_support.h"

namespace kvot {
namespace {

// The same arguments give the same bytes, so a test can build an entry a second time to compare it
// with what the writer stored.
Posting Reservation(std::uint32_t position, std::string_view subject,
                    std::int32_t high_before = 7) {
  Posting posting;
  posting.question.position = position;
  posting.question.question.SetSubject(subject);
  posting.question.question.SetStartDate(144271);
  posting.high_before = high_before;
  return posting;
}

// Builds a pack that drops one user and two questions. The four blocks have different fill bytes,
// so a swapped block shows up in a comparison.
PackImage Image(std::size_t users, std::size_t questions) {
  PackImage image;
  image.users.assign(users * UserVoteRecord::kSize, 0x55);
  image.questions.assign(questions * QuestionRecord::kSize, 0x66);
  image.users_before.assign((users + 1) * UserVoteRecord::kSize, 0x77);
  image.questions_before.assign((questions + 2) * QuestionRecord::kSize, 0x88);
  // The maps have one element for each record before packing: a number counted from 1 for a record
  // that is kept, 0 for one that is dropped. One question after packing gives (1, 0, 0).
  for (std::size_t q = 0; q < questions + 2; ++q) {
    image.question_map.push_back(q < questions ? static_cast<std::uint16_t>(q + 1) : 0);
  }
  // The user numbers run backwards, two users giving (2, 1, 0), so the map cannot be mistaken for
  // a plain count upwards.
  for (std::size_t u = 0; u < users + 1; ++u) {
    image.user_map.push_back(u < users ? static_cast<std::uint16_t>(users - u) : 0);
  }
  return image;
}

// The PACK entry as the first layout wrote it: the same, without the maps.
std::vector<std::uint8_t> FirstLayoutPackEntry(const PackImage& image) {
  const std::vector<std::uint8_t> entry = EncodePackEntry(image);
  const std::size_t maps = 2 * (image.question_map.size() + image.user_map.size());
  // The 12 bytes are the frame: tag, length and check value, 4 each. The maps stand last in the
  // payload, so cutting the end off leaves the older payload.
  const std::size_t payload = entry.size() - 12 - maps;
  std::vector<std::uint8_t> framed(entry.begin(), entry.begin() + 8 + static_cast<long>(payload));
  // The length has to be replaced before the check value is worked out, since the sum begins at
  // byte 4 and takes the length in. The tag stays outside it.
  EncodeFixed32(&framed[4], static_cast<std::uint32_t>(payload));
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i < framed.size(); ++i) crc = Crc32Step(crc, framed[i]);
  std::uint8_t crc_bytes[4];
  EncodeFixed32(crc_bytes, ~crc);
  framed.insert(framed.end(), std::begin(crc_bytes), std::end(crc_bytes));
  return framed;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> entries) {
  std::vector<std::uint8_t> bytes;
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

// Pins the layout byte by byte. Encoder and decoder could change together and still agree with
// each other, but journals already on disk would no longer be read.
TEST(MaintenanceJournalTest, EntryLayout) {
  const std::vector<std::uint8_t> post = EncodePostingEntry(true, Reservation(0x0102, "Modems"));
  // Tag, length, position, highest message number, record and check value. With a payload of 1430
  // bytes the whole entry takes 1442.
  ASSERT_EQ(post.size(), 4u + 4 + 2 + 4 + QuestionRecord::kSize + 4);
  EXPECT_EQ(std::string(post.begin(), post.begin() + 4), "POST");
  EXPECT_EQ(post[4], 0x96);  // the payload's length, 1430, low byte first
  EXPECT_EQ(post[5], 0x05);
  EXPECT_EQ(post[8], 0x02);  // the position, low byte first
  EXPECT_EQ(post[9], 0x01);
  EXPECT_EQ(post[10], 7);  // the highest message number before the save
  // The record starts at 14, after 4 + 4 + 2 + 4 bytes. The subject field begins with its length,
  // 6 for "Modems".
  EXPECT_EQ(post[14 + QuestionRecord::kSubject.offset], 6);  // the record follows

  const std::vector<std::uint8_t> pend = EncodePostingEntry(false, Reservation(0x0102, "Modems"));
  EXPECT_EQ(std::string(pend.begin(), pend.begin() + 4), "POSP");
  // Only the tag's last byte differs: a reservation becomes a posting by one byte written.
  EXPECT_TRUE(std::equal(pend.begin() + 4, pend.end(), post.begin() + 4));

  const std::vector<std::uint8_t> pack = EncodePackEntry(Image(2, 1));
  EXPECT_EQ(std::string(pack.begin(), pack.begin() + 4), "PACK");
  // Each half of the payload starts with two 32-bit counts, the 8 here, followed by the user
  // records and then the question records.
  const std::size_t after = 8 + 2 * UserVoteRecord::kSize + QuestionRecord::kSize;
  const std::size_t before = 8 + 3 * UserVoteRecord::kSize + 3 * QuestionRecord::kSize;
  // Three questions and three users before packing, 2 bytes for each, make 12 bytes.
  const std::size_t maps = 2 * 3 + 2 * 3;
  EXPECT_EQ(pack.size(), 4 + 4 + after + before + maps + 4);
  EXPECT_EQ(pack[8], 2);              // users after packing
  EXPECT_EQ(pack[12], 1);             // questions after packing
  EXPECT_EQ(pack[8 + after], 3);      // users before
  EXPECT_EQ(pack[8 + after + 4], 3);  // questions before
  // The question map (1, 0, 0), then the user map (2, 1, 0), 16 bits each.
  const std::vector<std::uint8_t> map_bytes(pack.end() - 4 - static_cast<long>(maps),
                                            pack.end() - 4);
  EXPECT_EQ(map_bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0}));

  // The header is framed like an entry: a payload of 2 bytes holds the version, so it is 14 bytes
  // long in all.
  EXPECT_EQ(EncodeJournalHeader(), (std::vector<std::uint8_t>{'J', 'R', 'N', 'L', 2, 0, 0, 0, 2, 0,
                                                              0x2A, 0x62, 0x3C, 0xCE}));
  // With an empty payload the check value covers just the four zero bytes of the length:
  // 0x2144DF1C, stored low byte first.
  const std::vector<std::uint8_t> done = EncodeDoneEntry();
  EXPECT_EQ(done,
            (std::vector<std::uint8_t>{'D', 'O', 'N', 'E', 0, 0, 0, 0, 0x1C, 0xDF, 0x44, 0x21}));
}

TEST(MaintenanceJournalTest, DecodesSoundEntriesAndTellsATornTailFromDamage) {
  const std::vector<std::uint8_t> header = EncodeJournalHeader();
  const std::vector<std::uint8_t> posted_1 = EncodePostingEntry(true, Reservation(1, "One"));
  const std::vector<std::uint8_t> pending_2 = EncodePostingEntry(false, Reservation(2, "Two"));
  const std::vector<std::uint8_t> posted_3 = EncodePostingEntry(true, Reservation(3, "Three"));
  const std::vector<std::uint8_t> pack = EncodePackEntry(Image(3, 2));
  const std::vector<std::uint8_t> done = EncodeDoneEntry();
  // Lacks the last byte of its check value, the smallest possible tear.
  std::vector<std::uint8_t> torn_pack(pack.begin(), pack.end() - 1);
  std::vector<std::uint8_t> zeroed_pack = pack;  // a power cut kept the length, not the sectors
  std::fill(zeroed_pack.begin() + 600, zeroed_pack.end(), 0);
  // One bit flipped inside the payload. The length is still right, so the reading can see that
  // another entry follows it.
  std::vector<std::uint8_t> damaged = posted_3;
  damaged[200] ^= 0x01;
  // The check value of this entry still matches, as the tag is not part of it; it is refused for
  // its tag alone.
  std::vector<std::uint8_t> unknown = posted_3;
  unknown[0] = 'X';

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> posted;
    std::size_t packs;
    bool done;
    // The length up to the end of the last accepted entry. Reservations count too: the three
    // postings give 14 + 3 * 1442 = 4340, although position 2 is not among the posted ones.
    std::size_t sound;
    // Tells a refused entry that a stop can explain from one it cannot. The zeroed pack is a torn
    // tail at the end of the file, but damage once DONE follows it, since DONE is written after a
    // whole pack.
    bool damaged;
  } cases[] = {
      {"empty", {}, {}, 0, false, 0, false},
      {"header only", header, {}, 0, false, header.size(), false},
      {"postings",
       Joined({header, posted_1, pending_2, posted_3}),
       {1, 3},
       0,
       false,
       header.size() + 3 * posted_1.size(),
       false},
      {"postings and pack",
       Joined({header, posted_1, pack}),
       {1},
       1,
       false,
       header.size() + posted_1.size() + pack.size(),
       false},
      {"pack and done",
       Joined({header, pack, done}),
       {},
       1,
       true,
       header.size() + pack.size() + done.size(),
       false},
      {"a pack after a finished one",
       Joined({header, pack, pack}),
       {},
       2,
       false,
       header.size() + 2 * pack.size(),
       false},
      {"torn pack",
       Joined({header, posted_1, torn_pack}),
       {1},
       0,
       false,
       header.size() + posted_1.size(),
       false},
      {"pack with lost sectors",
       Joined({header, posted_1, zeroed_pack}),
       {1},
       0,
       false,
       header.size() + posted_1.size(),
       false},
      {"a few bytes of an entry",
       Joined({header, posted_1, {'P', 'O'}}),
       {1},
       0,
       false,
       header.size() + posted_1.size(),
       false},
      {"damaged payload",
       Joined({header, posted_1, damaged, pack}),
       {1},
       0,
       false,
       header.size() + posted_1.size(),
       true},
      {"damaged pack before done",
       Joined({header, zeroed_pack, done}),
       {},
       0,
       false,
       header.size(),
       true},
      {"unknown tag", Joined({header, unknown, posted_1}), {}, 0, false, header.size(), true},
      // No stop leaves a whole entry that the reading refuses.
      {"done without a pack", Joined({header, done}), {}, 0, false, header.size(), true},
  };
  for (const auto& c : cases) {
    const JournalContents contents = DecodeJournal(c.bytes);
    std::vector<std::uint32_t> positions;
    for (const MovedQuestion& posted : contents.posted) positions.push_back(posted.position);
    EXPECT_EQ(positions, c.posted) << c.name;
    EXPECT_EQ(contents.packs.size(), c.packs) << c.name;
    EXPECT_EQ(contents.pack_done, c.done) << c.name;
    EXPECT_EQ(contents.sound_length, c.sound) << c.name;
    EXPECT_EQ(contents.file_length, c.bytes.size()) << c.name;
    EXPECT_EQ(contents.damaged, c.damaged) << c.name;
    // A file without a header counts as the first layout, and so does an empty one.
    EXPECT_EQ(contents.version, c.bytes.empty() ? 1 : 2) << c.name;
  }
  const JournalContents with_pack = DecodeJournal(Joined({header, posted_1, pack}));
  EXPECT_EQ(with_pack.packs[0].image, Image(3, 2));
  // The offset is where the entry's tag begins: 14 + 1442 = 1456.
  EXPECT_EQ(with_pack.packs[0].offset, header.size() + posted_1.size());
  EXPECT_EQ(with_pack.posted[0].question.Subject(), "One");
  // A reservation keeps the highest message number from before the save next to its question.
  const JournalContents pending = DecodeJournal(Joined({header, posted_1, pending_2}));
  ASSERT_EQ(pending.pending.size(), 1u);
  EXPECT_EQ(pending.pending[0].question.position, 2u);
  EXPECT_EQ(pending.pending[0].high_before, 7);
}

// A failed check on the last entry can come from a power cut during its write. Bytes after that
// entry's end speak against this, so the same bad entry followed by 20 more bytes is damage.
TEST(MaintenanceJournalTest, OnlyWhatAStopLeavesOfTheLastEntryIsATornTail) {
  const std::vector<std::uint8_t> header = EncodeJournalHeader();
  const std::vector<std::uint8_t> posted = EncodePostingEntry(true, Reservation(1, "One"));
  std::vector<std::uint8_t> bad_check = posted;
  bad_check[100] ^= 0x08;
  // A repeating pattern instead of random bytes, so that the test reads the same input in every
  // run.
  std::vector<std::uint8_t> garbage(5000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37);
  std::vector<std::uint8_t> past_its_end = bad_check;
  past_its_end.insert(past_its_end.end(), 20, 0x55);
  // Changes the check value and leaves the tag and version as they were.
  std::vector<std::uint8_t> bad_header = header;
  bad_header.back() ^= 0x01;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool damaged;
  } cases[] = {
      {"a header cut short", {header.begin(), header.begin() + 9}, false},
      {"a header never written", std::vector<std::uint8_t>(header.size(), 0), false},
      // The header goes to disk with the first entry's flush: a power cut before that flush
      // may keep the entry and lose the header.
      {"a header never written before a whole first entry",
       Joined({std::vector<std::uint8_t>(header.size(), 0), posted}), false},
      {"a whole entry with a wrong check value", Joined({header, bad_check}), false},
      {"bytes that are no journal", garbage, true},
      {"an entry with bytes past its end", Joined({header, past_its_end}), true},
      {"a header with bytes past its end", Joined({bad_header, {0x55, 0x55, 0x55}}), true},
  };
  for (const auto& c : cases) {
    const JournalContents contents = DecodeJournal(c.bytes);
    EXPECT_EQ(contents.damaged, c.damaged) << c.name;
    // A tail that is not damage is still refused, so the sound length stays below the file length
    // and tells the writer where to cut.
    EXPECT_LT(contents.sound_length, contents.file_length) << c.name;
  }
}

TEST(MaintenanceJournalTest, AnOlderLayoutIsReadAndAnUnknownOneIsRecognised) {
  const std::vector<std::uint8_t> posted_1 = EncodePostingEntry(true, Reservation(1, "One"));
  const PackImage image = Image(2, 1);
  // The first layout has no header: the file starts straight with an entry, and its pack carries
  // no maps.
  const JournalContents older = DecodeJournal(Joined({posted_1, FirstLayoutPackEntry(image)}));
  EXPECT_EQ(older.version, 1);
  EXPECT_FALSE(older.unknown_version);
  ASSERT_EQ(older.packs.size(), 1u);
  EXPECT_FALSE(older.packs[0].image.HasMaps());  // worked out from the images instead
  EXPECT_EQ(older.packs[0].image.users, image.users);
  EXPECT_EQ(older.packs[0].image.questions_before, image.questions_before);
  EXPECT_EQ(older.posted.size(), 1u);

  // The header itself is sound and names version 3, so the reading stops behind it. The posting is
  // not decoded, and the file is not called damaged, which lets a caller tell a newer layout from
  // a broken file.
  const JournalContents newer = DecodeJournal(Joined({EncodeJournalHeader(3), posted_1}));
  EXPECT_EQ(newer.version, 3);
  EXPECT_TRUE(newer.unknown_version);
  EXPECT_TRUE(newer.posted.empty());
  EXPECT_FALSE(newer.damaged);
}

// Follows one journal through its life: a torn tail is cut, two postings are reserved, one is
// confirmed and one cancelled, a pack is added and finished, and the file is removed.
TEST(MaintenanceJournalTest, WriterReservesConfirmsCancelsAndCutsATornTail) {
  testing::MemoryEnv memory;
  const std::string path = "/kvot/KVOTZTK.JNL";
  testing::MakeDirectories(memory.files, "/kvot");
  const std::vector<std::uint8_t> header = EncodeJournalHeader();
  const std::vector<std::uint8_t> posted_1 = EncodePostingEntry(true, Reservation(1, "One"));
  testing::WriteBytes(memory.files, path, Joined({header, posted_1, {'P', 'A', 'C'}}));

  JournalWriter writer(memory.files, path);
  // The sound length, 1456 here, is passed in as the length to keep; the three bytes "PAC" lie
  // behind it.
  ASSERT_EQ(writer.Open(header.size() + posted_1.size(), 0600), dos::kOk);
  EXPECT_FALSE(writer.removed_other());
  EXPECT_EQ(testing::ReadBytes(memory.files, path),
            Joined({header, posted_1}));  // the torn tail is gone
  std::uint64_t second = 0;
  std::uint64_t third = 0;
  ASSERT_EQ(writer.ReservePosting(Reservation(2, "Two"), &second), dos::kOk);
  ASSERT_EQ(writer.ReservePosting(Reservation(3, "Three"), &third), dos::kOk);
  // A reservation returns the offset of its entry, which ConfirmPosting and CancelPosting take to
  // find it again.
  EXPECT_EQ(second, header.size() + posted_1.size());
  ASSERT_EQ(writer.ConfirmPosting(second), dos::kOk);
  ASSERT_EQ(writer.CancelPosting(third), dos::kOk);
  std::uint64_t pack = 0;
  ASSERT_EQ(writer.AppendPack(Image(1, 1), &pack), dos::kOk);
  // The cancelled reservation was the last entry, so cancelling shortened the journal and the pack
  // begins where that entry stood, at 1456 + 1442 = 2898.
  EXPECT_EQ(pack, third);
  JournalContents contents;
  // Read while the writer is still open: the pack is already in the file, and without DONE it
  // counts as unfinished.
  ASSERT_EQ(ReadJournal(memory.files, path, &contents), dos::kOk);
  EXPECT_FALSE(contents.pack_done);
  ASSERT_EQ(writer.AppendPackDone(), dos::kOk);
  ASSERT_EQ(writer.Close(), dos::kOk);

  ASSERT_EQ(ReadJournal(memory.files, path, &contents), dos::kOk);
  ASSERT_EQ(contents.posted.size(), 2u);
  EXPECT_EQ(contents.posted[1].question.Subject(), "Two");
  ASSERT_EQ(contents.packs.size(), 1u);
  EXPECT_EQ(contents.packs[0].image, Image(1, 1));
  EXPECT_TRUE(contents.pack_done);
  EXPECT_EQ(contents.sound_length, contents.file_length);

  ASSERT_EQ(RemoveJournal(memory.files, path), dos::kOk);
  EXPECT_FALSE(testing::PathExists(memory.files, path));
  // A journal that is not there is no error either. The result has to be told from exists, because
  // contents was filled by the reading before.
  ASSERT_EQ(ReadJournal(memory.files, path, &contents), dos::kOk);
  EXPECT_FALSE(contents.exists);
  EXPECT_EQ(RemoveJournal(memory.files, path), dos::kOk);  // nothing to remove is not an error
}

TEST(MaintenanceJournalTest, ANewJournalBeginsWithItsHeaderAndHasTheModeAsked) {
  testing::MemoryEnv memory;
  const std::string path = "/kvot/KVOTZTK.JNL";
  testing::MakeDirectories(memory.files, "/kvot");
  JournalWriter writer(memory.files, path);
  ASSERT_EQ(writer.Open(kWholeJournal, 0640), dos::kOk);
  // The header does not count as content: the file holds its 14 bytes and the writer still calls
  // itself empty.
  EXPECT_TRUE(writer.empty());
  ASSERT_EQ(writer.Close(), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(memory.files, path), EncodeJournalHeader());
  EXPECT_EQ(testing::PermissionsOf(memory.files, path), 0640u);
}

// Fixes which steps flush. A confirmation is left to the flush of the next entry, so a power cut
// between them can bring the reservation back as pending.
TEST(MaintenanceJournalTest, EachEntryIsFlushedOnceWithWhatItFollowsAndItsNameOnceWithTheFirst) {
  testing::MemoryEnv memory;
  const std::string path = "/kvot/KVOTZTK.JNL";
  testing::MakeDirectories(memory.files, "/kvot");
  std::vector<std::string> flushes;
  memory.files.SetObserver([&](const FileEvent& event) {
    if (event.kind == FileEvent::Kind::kSync) flushes.push_back("journal");
    if (event.kind == FileEvent::Kind::kSyncDirectory) flushes.push_back("directory");
  });
  JournalWriter writer(memory.files, path);
  const struct {
    const char* name;
    // The steps share one writer and run in the order of the array; each builds on the file the
    // earlier ones left, so they cannot be reordered.
    std::function<Status()> step;
    std::vector<std::string> flushes;
  } steps[] = {
      {"a new journal's header", [&] { return writer.Open(kWholeJournal, 0600); }, {}},
      {"the first entry, with the header and the name",
       [&] { return writer.ReservePosting(Reservation(1, "One"), nullptr); },
       {"journal", "directory"}},
      {"a confirmation", [&] { return writer.ConfirmPosting(EncodeJournalHeader().size()); }, {}},
      {"the next entry, with the confirmation",
       [&] { return writer.ReservePosting(Reservation(2, "Two"), nullptr); },
       {"journal"}},
      {"a PACK entry", [&] { return writer.AppendPack(Image(1, 1), nullptr); }, {"journal"}},
      {"the close", [&] { return writer.Close(); }, {}},
      {"a finished journal removed", [&] { return RemoveFinishedJournal(memory.files, path); }, {}},
  };
  for (const auto& step : steps) {
    // Drops the flushes of the step before, so each list holds those of one step. The order inside
    // it counts too: the journal's content goes to disk before its name.
    flushes.clear();
    ASSERT_EQ(step.step(), dos::kOk) << step.name;
    EXPECT_EQ(flushes, step.flushes) << step.name;
  }
  memory.files.SetObserver(nullptr);
  EXPECT_FALSE(testing::PathExists(memory.files, path));

  // A journal whose directory the caller has flushed since it was made: no flush of its own.
  JournalWriter named(memory.files, path);
  ASSERT_EQ(named.Open(kWholeJournal, 0600), dos::kOk);
  // Says that the directory entry is already on disk, which spares the first entry its directory
  // flush. It has to come after Open and before that entry.
  named.NameFlushed();
  flushes.clear();
  memory.files.SetObserver([&](const FileEvent& event) {
    // Records directory flushes alone; the flush of the journal's own content still takes place
    // and must not fill the list.
    if (event.kind == FileEvent::Kind::kSyncDirectory) flushes.push_back("directory");
  });
  ASSERT_EQ(named.AppendPack(Image(1, 1), nullptr), dos::kOk);
  memory.files.SetObserver(nullptr);
  EXPECT_TRUE(flushes.empty());
  ASSERT_EQ(named.Close(), dos::kOk);
  JournalContents contents;
  ASSERT_EQ(ReadJournal(memory.files, path, &contents), dos::kOk);
  EXPECT_EQ(contents.packs.size(), 1u);
  EXPECT_EQ(contents.version, kJournalVersion);
}

// Reading through a link is refused, while opening for writing removes the link and starts a new
// file in its place. Otherwise the entries would overwrite whatever file the link points to.
TEST(MaintenanceJournalTest, AJournalIsNeverReachedThroughALink) {
  testing::MemoryEnv memory;
  const std::string path = "/kvot/KVOTZTK.JNL";
  testing::MakeDirectories(memory.files, "/kvot");
  const std::string target = "/kvot/authorized_keys";
  testing::WriteBytes(memory.files, target, {'k', 'e', 'y'});
  ASSERT_EQ(memory.files.MakeSymbolicLink(target, path), 0);

  JournalContents contents;
  EXPECT_EQ(ReadJournal(memory.files, path, &contents), dos::kAccessDenied);
  JournalWriter writer(memory.files, path);
  ASSERT_EQ(writer.Open(kWholeJournal, 0600), dos::kOk);
  EXPECT_TRUE(writer.removed_other());
  // Writes a posting that is already confirmed, without reserving it first.
  ASSERT_EQ(writer.AppendPosted(Reservation(1, "One")), dos::kOk);
  ASSERT_EQ(writer.Close(), dos::kOk);
  EXPECT_EQ(testing::ReadBytes(memory.files, target), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
  EXPECT_FALSE(IsSymbolicLink(memory.files, path));
  ASSERT_EQ(ReadJournal(memory.files, path, &contents), dos::kOk);
  EXPECT_EQ(contents.posted.size(), 1u);
}

TEST(MaintenanceJournalTest, AFailedAppendLeavesNoTornEntry) {
  testing::MemoryEnv memory;
  const std::string path = "/kvot/KVOTZTK.JNL";
  testing::MakeDirectories(memory.files, "/kvot");
  JournalWriter writer(memory.files, path);
  ASSERT_EQ(writer.Open(0, 0600), dos::kOk);
  std::uint64_t entry = 0;
  ASSERT_EQ(writer.ReservePosting(Reservation(1, "One"), &entry), dos::kOk);
  // The fault names 100 bytes before the failure, far less than the pack entry, so a part of the
  // entry is there to be taken back.
  memory.files.SetWriteFault(
      [](const std::string&, std::uint64_t, std::size_t, std::size_t* before) {
        *before = 100;
        return ENOSPC;
      });
  std::uint64_t pack = 0;
  EXPECT_EQ(writer.AppendPack(Image(10, 3), &pack), dos::kDiskWriteError);
  memory.files.SetWriteFault(nullptr);
  // The file is back to the header and the reservation, 1456 bytes, and so ends with a whole
  // entry.
  EXPECT_EQ(testing::ReadBytes(memory.files, path),
            Joined({EncodeJournalHeader(), EncodePostingEntry(false, Reservation(1, "One"))}));
}

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

TEST(MaintenanceJournalTest, AnUndosJournalNamesItsPairAndStandsOnlyAlone) {
  const UndoEntry undo{.users_length = 1340,
                       .users_crc = 0x01020304u,
                       .questions_length = 1000,
                       .questions_crc = 0xA0B0C0D0u};
  const std::vector<std::uint8_t> entry = EncodeUndoEntry(undo);
  // The payload is four 32-bit numbers, a length and a check value for each of the two files. They
  // start at byte 8, and the last one stands at byte 20.
  ASSERT_EQ(entry.size(), 4u + 4 + 16 + 4);
  EXPECT_EQ(std::string(entry.begin(), entry.begin() + 4), "UNDO");
  EXPECT_EQ(DecodeFixed32(&entry[8]), 1340u);
  EXPECT_EQ(DecodeFixed32(&entry[20]), 0xA0B0C0D0u);

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool undo;
    bool done;
    // True when the reading refused a part of the file, whether it was cut short or stands in the
    // wrong place.
    bool torn;
  } cases[] = {
      {"stopped before DONE", Joined({EncodeJournalHeader(), entry}), true, false, false},
      {"done", Joined({EncodeJournalHeader(), entry, EncodeDoneEntry()}), true, true, false},
      {"torn",
       Joined({EncodeJournalHeader(), std::vector<std::uint8_t>(entry.begin(), entry.end() - 3)}),
       false, false, true},
      // An undo's entry comes first after the header, or it is no entry of this journal.
      {"after a posting",
       Joined({EncodeJournalHeader(), EncodePostingEntry(true, Reservation(1, "One")), entry}),
       false, false, true},
      {"without a header", entry, false, false, true},
  };
  for (const auto& c : cases) {
    const JournalContents contents = DecodeJournal(c.bytes);
    EXPECT_EQ(contents.undo.has_value(), c.undo) << c.name;
    // Without an entry both sides become an empty UndoEntry, so one comparison serves the cases
    // with and without an undo.
    EXPECT_EQ(contents.undo.value_or(UndoEntry{}), c.undo ? undo : UndoEntry{}) << c.name;
    EXPECT_EQ(contents.undo_done, c.done) << c.name;
    // DONE belongs to the entry it follows: after UNDO it finishes the undo and leaves the pack
    // flag alone.
    EXPECT_FALSE(contents.pack_done) << c.name;
    EXPECT_EQ(contents.sound_length < contents.file_length, c.torn) << c.name;
  }
}

}  // namespace
}  // namespace kvot
