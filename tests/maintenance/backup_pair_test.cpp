// The backup pair: its record's bytes, a stop (a full disk, a short write, a kill) at each step
// that writes or names the pair, which must leave both backups of one night, and the nights
// that must make a pair (a journal whose last entry is torn, with no PACK before it).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "maintenance/backup_files.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/maintenance_run.h"
#include "night_tree.h"
#include "platform/dos_error.h"
#include "stopped_run.h"

namespace kvot {
namespace {

using testing::NightTree;
using testing::Stop;

TEST(BackupPairRecordTest, TheRecordReadsBackAsWrittenAndDamageIsNoRecord) {
  BackupPairRecord record{
      .night = {.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3},
      .users_length = 1340,
      .users_crc = 0x89ABCDEFu,
      .questions_length = 1000,
      .questions_crc = 0x01234567u};
  testing::FakeClock clock(record.night);
  QuestionRecord question = testing::Question("Modems", clock);
  record.reported.push_back({.question = {.position = 2, .question = question}, .high_before = -7});
  const std::vector<std::uint8_t> bytes = EncodeBackupPairRecord(record);
  // The size is pinned as well as the content, so a layout change shows up even when encoder and
  // decoder still agree with each other.
  ASSERT_EQ(bytes.size(), 32u + 2 + 4 + QuestionRecord::kSize + 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KBAK");
  BackupPairRecord read;
  ASSERT_TRUE(DecodeBackupPairRecord(bytes, &read));
  // Encoding the decoded record again compares everything the encoder writes in one step. A field
  // that encoder and decoder both dropped would still pass here, so the checks below compare
  // against the values put in.
  EXPECT_EQ(EncodeBackupPairRecord(read), bytes);
  EXPECT_EQ(read.users_length, 1340u);
  EXPECT_EQ(read.questions_crc, 0x01234567u);
  ASSERT_EQ(read.reported.size(), 1u);
  EXPECT_EQ(read.reported[0].question.position, 2u);
  // A negative number must come back negative, not as a large unsigned one.
  EXPECT_EQ(read.reported[0].high_before, -7);
  EXPECT_EQ(read.reported[0].question.question, question);
  EXPECT_EQ(NightOf(read), "06/15/1995 21:05:03");

  // Each case spoils a fresh copy of the good bytes in one way. One flipped bit must be noticed,
  // and the length must match exactly: a single byte missing or left over at the end is refused
  // too.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } damaged[] = {
      {"a byte changed",
       [&] {
         auto b = bytes;
         b[20] ^= 1;
         return b;
       }()},
      {"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"a byte more",
       [&] {
         auto b = bytes;
         b.push_back(0);
         return b;
       }()},
      {"empty", {}},
  };
  for (const auto& c : damaged) {
    EXPECT_FALSE(DecodeBackupPairRecord(c.bytes, &read)) << c.name;
  }
}

class BackupPairTest : public ::testing::Test {
 protected:
  BackupPairTest() : memory_(testing::kNightTime), night_(memory_, {testing::kJamFormat, false}) {}

  std::string DataFile(const std::string& name) { return night_.tree().root() + "/kvot/" + name; }

  // Reads the pair as it stands on disk. The read must succeed even when the backups are mixed,
  // unknown or absent; only the pair's state tells these apart, so callers check that first.
  BackupPair Pair() {
    BackupPair pair;
    EXPECT_EQ(ReadBackupPair(night_.files(), night_.tree().root() + "/kvot/", &pair), dos::kOk);
    return pair;
  }

  // The door since the night: a user marked gone, and an append to KVOT2.DAT cut short.
  void DoorWritesSince() {
    // Both data files are changed after the night, so that a backup taken tonight can be told from
    // last night's.
    std::vector<std::uint8_t> users =
        testing::ReadBytes(night_.files(), night_.tree().UserVotePath());
    users[0] = 1;  // Deleted
    testing::WriteBytes(night_.files(), night_.tree().UserVotePath(), users);
    std::vector<std::uint8_t> questions =
        testing::ReadBytes(night_.files(), night_.tree().QuestionPath());
    // The torn tail is part of what tonight's backup must hold: the tests compare the backup with
    // the file as it is after this append.
    questions.insert(questions.end(), 100, 0x5A);
    testing::WriteBytes(night_.files(), night_.tree().QuestionPath(), questions);
  }

  // Must stay declared before night_, which is constructed from it; members are initialised in the
  // order of their declaration.
  testing::MemoryEnv memory_;
  NightTree night_;
};

// Picks the steps whose path ends in a temporary or a final name of the two backups or of their
// record; paths are full, hence the comparison of endings.
bool IsPairStep(const testing::TakenStep& step) {
  for (const char* name :
       {"KVOT1.BK$", "KVOT2.BK$", "KVOTBAK.PR$", "KVOT1.BAK", "KVOT2.BAK", "KVOTBAK.PAR"}) {
    if (step.path.ends_with(name)) return true;
  }
  return false;
}

// One complete night is run first to list its steps. Then the same night is repeated from the same
// snapshot, once for each pair step and each kind of stop, and the pair left behind is compared
// with last night's and tonight's. After each stop a normal run must finish the work.
TEST_F(BackupPairTest, AStopAtEachStepOfThePairLeavesBothBackupsOfOneNight) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const BackupPair last = Pair();
  ASSERT_EQ(last.state, BackupPair::State::kWhole);
  DoorWritesSince();
  // Taken after the door's writes and before tonight's run, so each repetition starts from the
  // same files and a step number found in the full run means the same step again.
  const testing::FileSnapshot before = night_.Snapshot();
  const std::vector<std::uint8_t> users =
      testing::ReadBytes(night_.files(), night_.tree().UserVotePath());
  const std::vector<std::uint8_t> questions =
      testing::ReadBytes(night_.files(), night_.tree().QuestionPath());
  const std::vector<testing::TakenStep> steps = night_.StepsOf([&] { return night_.RunHere(); });
  const BackupPair tonight = Pair();
  ASSERT_EQ(tonight.state, BackupPair::State::kWhole);
  ASSERT_EQ(tonight.users, users);
  ASSERT_EQ(tonight.questions, questions);
  // Without a difference between the nights, the either-or check in the loop could not tell an old
  // pair from a new one.
  ASSERT_NE(tonight.questions, last.questions);

  int stops = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!IsPairStep(steps[i])) continue;
    for (const Stop stop : {Stop::kKill, Stop::kFail, Stop::kShortWrite}) {
      // Only a write can be cut short; for other steps this stop has no meaning.
      if (stop == Stop::kShortWrite && steps[i].kind != FileStep::kWrite) continue;
      const std::string where = std::string(testing::StopName(stop)) + " at step " +
                                std::to_string(i + 1) + " (" + steps[i].path + ")";
      night_.Restore(before);
      // Steps are counted from 1 while the list is indexed from 0: steps[0] is stopped as step 1.
      const int step = static_cast<int>(i + 1);
      night_.RunStoppedAt(stop, step, [this] { return night_.RunHere(); });
      ++stops;
      const BackupPair left = Pair();
      ASSERT_EQ(left.state, BackupPair::State::kWhole) << where;
      // Both files are compared with the same night at once. Checked one by one, tonight's
      // questions beside last night's users would pass.
      const bool lasts = left.users == last.users && left.questions == last.questions;
      const bool tonights = left.users == users && left.questions == questions;
      EXPECT_TRUE(lasts || tonights) << where;
      // The pair comes before the data files are touched.
      EXPECT_EQ(testing::ReadBytes(night_.files(), night_.tree().UserVotePath()), users) << where;
      EXPECT_EQ(testing::ReadBytes(night_.files(), night_.tree().QuestionPath()), questions)
          << where;

      // Runs on what the stop left, with no restore in between, so leftover temporary files must
      // neither block the new pair nor outlive it.
      ASSERT_EQ(night_.RunHere(), 0) << where;
      const BackupPair next = Pair();
      ASSERT_EQ(next.state, BackupPair::State::kWhole) << where;
      EXPECT_EQ(next.users, users) << where;
      EXPECT_EQ(next.questions, questions) << where;
      for (const char* temporary : {"KVOT1.BK$", "KVOT2.BK$", "KVOTBAK.PR$"}) {
        EXPECT_FALSE(testing::PathExists(night_.files(), DataFile(temporary)))
            << where << ": " << temporary;
      }
    }
  }
  // Guards against an empty pass: if the file names changed and IsPairStep matched nothing, the
  // loop would check nothing and still succeed.
  EXPECT_GE(stops, 20);
  RecordProperty("stops", stops);
}

TEST_F(BackupPairTest, ThePairsRecordNamesTheNightsReportsAtTheirPositionsInTheBackup) {
  night_.Write();
  // Read before the run, since the run removes the reported questions from the file, while the
  // record's positions refer to the file as it was backed up.
  const std::vector<QuestionRecord> questions = night_.tree().ReadQuestions();
  ASSERT_EQ(night_.RunHere(), 0);
  BackupPairRecord record;
  ASSERT_TRUE(ReadBackupPairRecord(night_.files(), night_.tree().root() + "/kvot/", &record));
  EXPECT_EQ(NightOf(record), "06/15/1995 21:05:03");
  const std::vector<std::uint32_t> numbers = night_.ReportNumbers();
  ASSERT_EQ(record.reported.size(), numbers.size());
  ASSERT_EQ(numbers.size(), 2u);
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const MovedQuestion& reported = record.reported[k].question;
    // Positions count from 1. A zero would wrap around in the index below, so the test stops here
    // instead of reading outside the vector.
    ASSERT_GE(reported.position, 1u);
    EXPECT_EQ(reported.question, questions[reported.position - 1]) << k;
    // Each report is the first message above the number the record keeps.
    EXPECT_EQ(static_cast<std::uint32_t>(record.reported[k].high_before), numbers[k] - 1) << k;
  }
}

TEST_F(BackupPairTest, ATornLastJournalEntryWithNoPackBeforeItLeavesTheNightItsPair) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  DoorWritesSince();
  // Kept from before the run, which rewrites the data files; the new pair must equal these bytes.
  const std::vector<std::uint8_t> users =
      testing::ReadBytes(night_.files(), night_.tree().UserVotePath());
  const std::vector<std::uint8_t> questions =
      testing::ReadBytes(night_.files(), night_.tree().QuestionPath());
  // A run stopped by a power cut while it appended its first posting's entry.
  std::vector<std::uint8_t> journal = EncodeJournalHeader();
  const std::vector<std::uint8_t> posting =
      EncodePostingEntry(false, {.question = {1, night_.tree().ReadQuestions()[0]}});
  // Only the first 700 bytes of the entry follow the journal's header, so the journal has a valid
  // start but not one complete entry.
  journal.insert(journal.end(), posting.begin(), posting.begin() + 700);
  testing::WriteBytes(night_.files(), night_.JournalPath(), journal);

  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_FALSE(testing::PathExists(night_.files(), night_.JournalPath()));
  const BackupPair pair = Pair();
  ASSERT_EQ(pair.state, BackupPair::State::kWhole);
  // Last night's pair was already whole, so the state alone would not show that a new one was
  // made; the contents do.
  EXPECT_EQ(pair.users, users);
  EXPECT_EQ(pair.questions, questions);
}

TEST_F(BackupPairTest, APairIsReadWhereItsRecordSaysAndFilesOfTwoNightsAreNone) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const BackupPair first = Pair();
  ASSERT_EQ(first.state, BackupPair::State::kWhole);
  const std::string users_backup = DataFile("KVOT1.BAK");
  // A replacement stopped before its last rename: KVOT1.BAK still waits as KVOT1.BK$.
  ASSERT_EQ(night_.files().Rename(users_backup, DataFile("KVOT1.BK$")), 0);
  EXPECT_EQ(Pair().users, first.users);
  // Undone here because the cases below start from a complete pair.
  ASSERT_EQ(night_.files().Rename(DataFile("KVOT1.BK$"), users_backup), 0);

  // The cases build on each other and their order matters: nothing is restored between them. The
  // second removes the record while the backups remain, and the third then removes the backups
  // too, leaving neither.
  const struct {
    const char* name;
    std::function<void()> spoil;
    BackupPair::State state;
  } cases[] = {
      {"a backup of another night",
       [&] {
         // The users file as the night left it replaces the backup taken before the night's
         // changes, so it no longer matches the record.
         testing::WriteBytes(night_.files(), users_backup,
                             testing::ReadBytes(night_.files(), night_.tree().UserVotePath()));
       },
       BackupPair::State::kMixed},
      {"no record", [&] { night_.files().Remove(DataFile("KVOTBAK.PAR")); },
       BackupPair::State::kUnknown},
      {"nothing",
       [&] {
         for (const char* name : {"KVOT1.BAK", "KVOT2.BAK"}) night_.files().Remove(DataFile(name));
       },
       BackupPair::State::kNone},
  };
  for (const auto& c : cases) {
    c.spoil();
    const BackupPair pair = Pair();
    EXPECT_EQ(pair.state, c.state) << c.name;
    // A pair that is not whole hands out no bytes, so a caller cannot take half of one for a
    // backup.
    EXPECT_TRUE(pair.users.empty() && pair.questions.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kvot
