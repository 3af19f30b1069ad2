// The backup pair and `ztk --undo`, the real binary in temporary BBS trees: the pair holds both
// data files as the night found them, every byte; the undo copies it back through the names the
// files have on disk, refuses what it cannot restore with one line and its own exit code, and
// the next night posts each report once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "maintenance/backup_files.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/question_report.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "run_log.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

// Adds up to 29, the characters that stand before the message on an exit line. The refusal test
// checks the shape of the whole line with IsExitLine and then compares what follows this offset
// with the expected text.
constexpr std::size_t kStampLength = 3 + 10 + 2 + 11 + 3;

// The text of the report of `question` as a Fido message holds it: each line ended by CR.
std::string ReportText(const QuestionRecord& question) {
  std::string text;
  for (const std::string& line : QuestionReportLines(question)) text += line + "\r";
  return text;
}

// A door whose two expired questions have one subject, one creator, one text and one start
// day, and differ only in their votes; a third question is live.  The reports go to a Fido
// directory, and the data files have mixed-case names on disk (Kvot1.Dat, Kvot2.Dat).
class UndoTree {
 public:
  // The order matters. The records and the configuration must be complete before Write puts them
  // on disk, and the renames need the files Write made. A test that calls tree.Write() again gets
  // files under the tree's own names and has to repeat both renames.
  UndoTree() {
    const LocalDateTime now = SystemClock().Now();
    const std::int32_t today = DaysSince1600({now.year, now.month, now.day});
    first = testing::Question("Modems");
    // With 30 days to run, a start 100 days ago is 70 days past the end, so the outcome does not
    // hang on the hour or on a midnight passing during the test.
    first.SetStartDate(today - 100);
    // Copied after the start date is set, so the two share it. The vote count changed next is the
    // one thing that tells their records, and so their reports, apart.
    second = first;
    second.SetVoteCount(1, 9);
    tree.questions = {first, second, testing::Question("Live")};
    tree.door_users = {testing::DoorUser("Zed Zimmer", {1, 2, 3}),
                       testing::DoorUser("Alice Walker", {3})};
    tree.AddBbsUser("Zed Zimmer");
    tree.AddBbsUser("Alice Walker");
    tree.config.SetDaysToRun(30);
    tree.config.SetOldQuestionFormat(3);
    tree.config.Set(ConfigRecord::kFidoPath, tree.root() + "/fido/");
    tree.Write();
    fs::create_directory(tree.root() + "/fido");
    // From here on tree.UserVotePath() and tree.QuestionPath() spell names that differ in case
    // from those on disk, so tests reach the files through UsersPath() and QuestionsPath().
    fs::rename(tree.UserVotePath(), UsersPath());
    fs::rename(tree.QuestionPath(), QuestionsPath());
  }

  // Runs the binary to its end with the options ahead of the configuration path. Each call is a
  // process of its own, so one run can affect the next through the files in the tree alone.
  testing::ProcessResult Ztk(std::vector<std::string> options = {}) const {
    std::vector<std::string> argv = {testing::ZtkPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tree.ConfigPath());
    return testing::RunProcess(argv);
  }

  // An empty name gives the data directory with its closing slash, the form in which the recovery
  // test passes it to ReadBackupPairRecord.
  std::string Data(const std::string& name) const { return tree.root() + "/kvot/" + name; }
  std::string UsersPath() const { return Data("Kvot1.Dat"); }
  std::string QuestionsPath() const { return Data("Kvot2.Dat"); }

  // The names in the data directory.
  std::vector<std::string> DataNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.root() + "/kvot")) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order. Sorted by byte value, capitals come before small
    // letters, so KVOTBAK.PAR stands ahead of Kvot1.Dat in the expected list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The texts of ztk's reports in the Fido directory, sorted.
  std::vector<std::string> Reports() const {
    return testing::FidoReportTexts(tree.root() + "/fido");
  }

  testing::BbsTree tree;
  // The two expired questions as they were before any run. They stay here after a night has packed
  // them out of the file, so the expected report texts can still be made from them.
  QuestionRecord first;
  QuestionRecord second;
};

// Reports() returns its texts sorted, so an expected list must be sorted too before the two are
// compared.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Each case runs a night, undoes it, may change a vote, asks a dry run what would move, and then
// runs a second night. The undo leaves the posted messages in the Fido directory, so the second
// night must recognise which questions are already reported there.
TEST(ZtkUndoTest, AnUndoOnAMixedCaseTreeRestoresItsFilesAndTheNextNightPostsEachReportOnce) {
  const struct {
    const char* name;
    std::int16_t votes_since;  // votes the first question gains after the undo
  } cases[] = {{"unchanged since", 0}, {"the first question voted on since", 1}};
  for (const auto& c : cases) {
    UndoTree door;
    const std::vector<std::uint8_t> users_before = testing::ReadBytes(door.UsersPath());
    const std::vector<std::uint8_t> questions_before = testing::ReadBytes(door.QuestionsPath());
    ASSERT_EQ(door.Ztk().exit_code, 0) << c.name;
    ASSERT_EQ(door.Reports(), Sorted({ReportText(door.first), ReportText(door.second)})) << c.name;
    // The files as the first night packed them, kept because the second night has to arrive at the
    // same bytes.
    const std::vector<std::uint8_t> users_packed = testing::ReadBytes(door.UsersPath());
    const std::vector<std::uint8_t> questions_packed = testing::ReadBytes(door.QuestionsPath());
    // Three questions went in and two had expired, so exactly one record, the live question, is
    // left.
    ASSERT_EQ(questions_packed.size(), QuestionRecord::kSize) << c.name;

    const testing::ProcessResult undo = door.Ztk({"--undo"});
    ASSERT_EQ(undo.exit_code, 0) << c.name << undo.standard_error;
    EXPECT_TRUE(undo.standard_output.starts_with(
        "KVOT1.DAT and KVOT2.DAT restored from the backups of the night of "))
        << undo.standard_output;
    EXPECT_EQ(testing::ReadBytes(door.UsersPath()), users_before) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()), questions_before) << c.name;
    // Through the names on disk: no second file beside them.
    EXPECT_EQ(door.DataNames(), (std::vector<std::string>{"KVOT1.BAK", "KVOT2.BAK", "KVOTBAK.PAR",
                                                          "Kvot1.Dat", "Kvot2.Dat"}))
        << c.name;
    // The log must hold the printed sentence once, behind eight spaces and five dashes. The substr
    // drops the line end that closes the printed text.
    EXPECT_EQ(testing::CountLines(door.tree.LogPath(),
                                  "        -----" + undo.standard_output.substr(
                                                        0, undo.standard_output.size() - 1)),
              1u)
        << c.name;

    QuestionRecord voted = door.first;
    if (c.votes_since != 0) {
      // The extra vote goes to count 2, while `second` differs from `first` in count 1, so the
      // changed record equals neither of the two and its report is a third text.
      voted.SetVoteCount(2, static_cast<std::int16_t>(voted.VoteCount(2) + c.votes_since));
      File file{kvot::testing::Disk()};
      ASSERT_EQ(file.OpenExisting(door.QuestionsPath(), kOpenReadWrite), 0);
      // The file has just been opened and nothing has moved its position, so this overwrites the
      // first record, question 1, and leaves the other two as the undo restored them.
      ASSERT_EQ(file.Write(voted.bytes().data(), QuestionRecord::kSize), 0);
      ASSERT_EQ(file.Close(), 0);
    }
    // A dry run tells which questions move without a second report.
    const std::vector<std::string> told = testing::SplitLines(door.Ztk({"-n"}).standard_output);
    const std::string unchanged = ", whose report the undone night posted";
    EXPECT_EQ(std::count(told.begin(), told.end(),
                         "          would move question 1 \"Modems\"" + unchanged),
              c.votes_since == 0 ? 1 : 0)
        << c.name;
    EXPECT_EQ(std::count(told.begin(), told.end(),
                         "          would move question 2 \"Modems\"" + unchanged),
              1)
        << c.name;
    ASSERT_EQ(door.Ztk().exit_code, 0) << c.name;
    std::vector<std::string> expected = {ReportText(door.first), ReportText(door.second)};
    // Two reports remain from the first night. An unchanged pair adds none, giving 2 in all; the
    // question voted on since gets a new one, giving 3.
    if (c.votes_since != 0) expected.push_back(ReportText(voted));
    EXPECT_EQ(door.Reports(), Sorted(expected)) << c.name;
    // The added vote leaves no trace here, since the question that holds it is packed away again.
    EXPECT_EQ(testing::ReadBytes(door.UsersPath()), users_packed) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()), questions_packed) << c.name;
  }
}

TEST(ZtkUndoTest, WhatCannotBeRestoredIsRefusedWithOneLineAndItsCodeAndNothingChanges) {
  const struct {
    const char* name;
    bool night_first;
    // A plain function pointer, so the lambdas in the table capture nothing and get the tree as
    // their argument.
    void (*spoil)(const UndoTree&);
    int code;
    const char* line;
  } cases[] = {
      {"no pair", false, [](const UndoTree&) {}, 20,
       "No backup pair to restore: KVOTBAK.PAR, the record of the pair, is missing."},
      {"backups of an older ztk", true,
       [](const UndoTree& door) { fs::remove(door.Data("KVOTBAK.PAR")); }, 20,
       "No backup pair to restore: KVOTBAK.PAR, the record of the pair, is missing."},
      {"a pair of two nights", true,
       [](const UndoTree& door) {
         // The night's KVOT2.BAK holds three questions. The packed file put in its place holds
         // one, so it no longer agrees with the record in KVOTBAK.PAR.
         testing::WriteBytes(door.Data("KVOT2.BAK"), testing::ReadBytes(door.QuestionsPath()));
       },
       21, "KVOT1.BAK and KVOT2.BAK are not the pair of one night: nothing restored."},
      {"a journal left", true,
       [](const UndoTree& door) {
         // A header without any entry is enough: the journal's presence stops the undo although
         // the backup pair itself is intact.
         testing::WriteBytes(door.Data("KVOTZTK.JNL"), EncodeJournalHeader());
       },
       22, "KVOTZTK.JNL is left by a stopped run: run the recovery first (ztk --recover)."},
  };
  for (const auto& c : cases) {
    UndoTree door;
    if (c.night_first) {
      ASSERT_EQ(door.Ztk().exit_code, 0) << c.name;
    }
    c.spoil(door);
    // fs::remove returns false for a missing file instead of throwing, so this also works in the
    // case where no run came first.
    fs::remove(door.tree.LogPath());
    // Taken after the spoiling, so the comparison at the end is with the spoiled state the undo
    // met.
    const testing::FileSnapshot before = testing::SnapshotFiles(door.tree.root() + "/kvot");
    const testing::ProcessResult result = door.Ztk({"--undo"});
    EXPECT_EQ(result.exit_code, c.code) << c.name;
    const std::vector<std::string> printed = testing::SplitLines(result.standard_error);
    // An ASSERT, because the checks below index printed[0].
    ASSERT_EQ(printed.size(), 1u) << c.name << "\n" << result.standard_error;
    EXPECT_TRUE(testing::IsExitLine(printed[0], ".*")) << printed[0];
    EXPECT_EQ(printed[0].substr(kStampLength), c.line) << c.name;
    EXPECT_EQ(testing::SnapshotFiles(door.tree.root() + "/kvot"), before) << c.name;
  }
}

TEST(ZtkUndoTest, TheUndoAndTheRecoveryTogetherAreRefusedAsAUsageError) {
  UndoTree door;
  ASSERT_EQ(door.Ztk().exit_code, 0);
  // Covers the whole tree and not just the data directory, so a report or any other file written
  // under the root before the refusal would show.
  const testing::FileSnapshot before = testing::SnapshotFiles(door.tree.root());
  const testing::ProcessResult result = door.Ztk({"--recover", "--undo"});
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_EQ(result.standard_error,
            "ztk: --recover and --undo cannot be given together; try 'ztk --help'.\n");
  EXPECT_EQ(testing::SnapshotFiles(door.tree.root()), before);
}

TEST(ZtkUndoTest, TheRecoveryFinishesAStoppedUndoAndSetsItAsideWhenTheBackupsChangedSince) {
  const struct {
    const char* name;
    // XORed into the checksum of the questions: 0 keeps it, 1 flips its lowest bit, which makes
    // the journal name a pair that the backups on disk are not.
    std::uint32_t crc_change;  // of the pair the journal names
    bool finished;             // else set aside: no stop leaves an undo of another pair
    int exit_code;
  } cases[] = {{"the same pair", 0, true, 0}, {"another pair", 1, false, 10}};
  for (const auto& c : cases) {
    UndoTree door;
    ASSERT_EQ(door.Ztk().exit_code, 0) << c.name;
    BackupPairRecord record;
    ASSERT_TRUE(ReadBackupPairRecord(testing::Disk(), door.Data(""), &record)) << c.name;
    // Stopped with KVOT1.DAT restored and KVOT2.DAT not yet.
    testing::WriteBytes(door.UsersPath(), testing::ReadBytes(door.Data("KVOT1.BAK")));
    const std::vector<std::uint8_t> questions = testing::ReadBytes(door.QuestionsPath());
    // The header followed by one undo entry, built by hand to stand for the stop. The bytes are
    // kept because a journal set aside must turn up unchanged in KVOTZTK.BAD.
    const std::vector<std::uint8_t> journal = [&] {
      std::vector<std::uint8_t> bytes = EncodeJournalHeader();
      const std::vector<std::uint8_t> undo =
          EncodeUndoEntry({.users_length = record.users_length,
                           .users_crc = record.users_crc,
                           .questions_length = record.questions_length,
                           .questions_crc = record.questions_crc ^ c.crc_change});
      bytes.insert(bytes.end(), undo.begin(), undo.end());
      return bytes;
    }();
    testing::WriteBytes(door.Data("KVOTZTK.JNL"), journal);
    ASSERT_EQ(door.Ztk({"--recover"}).exit_code, c.exit_code) << c.name;
    EXPECT_FALSE(testing::PathExists(door.Data("KVOTZTK.JNL"))) << c.name;
    // Holds in both cases: the test itself put the backup's bytes here, and setting the journal
    // aside does not take them back.
    EXPECT_EQ(testing::ReadBytes(door.UsersPath()), testing::ReadBytes(door.Data("KVOT1.BAK")))
        << c.name;
    if (c.finished) {
      EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()),
                testing::ReadBytes(door.Data("KVOT2.BAK")))
          << c.name;
      EXPECT_FALSE(testing::PathExists(door.Data("KVOTZTK.BAD"))) << c.name;
    } else {
      // `questions` was read before the recovery, so this shows that the packed file was left
      // alone.
      EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()), questions) << c.name;
      EXPECT_EQ(testing::ReadBytes(door.Data("KVOTZTK.BAD")), journal) << c.name;
    }
  }
}

TEST(ZtkUndoTest, TheUndoWaitsForTheDoorsLocksAndEndsWithThreeWhenTheyStayHeld) {
  UndoTree door;
  ASSERT_EQ(door.Ztk().exit_code, 0);
  const testing::FileSnapshot before = testing::SnapshotFiles(door.tree.root() + "/kvot");
  // The door on another node holds KVOT2.DAT (one question now) as it does for a write pass.
  File held{kvot::testing::Disk()};
  // `held` stays open to the end of the test, so the lock outlasts the whole run and the undo has
  // to give up waiting.
  ASSERT_EQ(held.OpenExisting(door.QuestionsPath(), kOpenReadWrite), 0);
  const LockRegion region = RecordLockRegion(1, 1, QuestionRecord::kSize);
  ASSERT_EQ(held.LockRegion(region.offset, region.length), 0);
  const testing::ProcessResult result = door.Ztk({"--undo"});
  EXPECT_EQ(result.exit_code, 3) << result.standard_error;
  EXPECT_EQ(testing::SnapshotFiles(door.tree.root() + "/kvot"), before);
}

TEST(ZtkUndoTest, ADryRunOfTheUndoTellsWhatItWouldRestoreAndChangesNothing) {
  UndoTree door;
  // Measured before the night, this is the size the backup must have; the size measured after it
  // is that of the current file. The dry run has to name both, each in its place.
  const std::size_t users = testing::ReadBytes(door.UsersPath()).size();
  ASSERT_EQ(door.Ztk().exit_code, 0);
  const std::size_t users_now = testing::ReadBytes(door.UsersPath()).size();
  const testing::FileSnapshot before = testing::SnapshotFiles(door.tree.root());
  const testing::ProcessResult result = door.Ztk({"--undo", "-n"});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const std::vector<std::string> told = testing::SplitLines(result.standard_output);
  ASSERT_EQ(told.size(), 4u) << result.standard_output;
  EXPECT_EQ(told[0], "Dry run of ztk --undo: nothing is written or logged.");
  EXPECT_TRUE(told[1].starts_with("          would restore the backups of the night of "))
      << told[1];
  EXPECT_EQ(told[2], "            KVOT1.DAT (" + std::to_string(users_now) +
                         " bytes now) from KVOT1.BAK (" + std::to_string(users) + " bytes)");
  EXPECT_EQ(testing::SnapshotFiles(door.tree.root()), before);
}

TEST(ZtkUndoTest, TheBackupsAreTheFilesAsTheNightFoundThemEveryByte) {
  // Appended to the users file, these bytes make up less than one record, which the night cuts
  // off.
  const std::vector<std::uint8_t> tail(30, 0xA5);
  const struct {
    const char* name;
    // The data files as the night finds them, from those the tree wrote.
    void (*arrange)(const UndoTree&, const std::vector<std::uint8_t>&);
  } cases[] = {
      {"a night that only cuts an incomplete record",
       [](const UndoTree& door, const std::vector<std::uint8_t>& bytes) {
         std::vector<std::uint8_t> users = testing::ReadBytes(door.UsersPath());
         users.insert(users.end(), bytes.begin(), bytes.end());
         testing::WriteBytes(door.UsersPath(), users);
       }},
      {"a KVOT2.DAT without a whole record",
       [](const UndoTree& door, const std::vector<std::uint8_t>&) {
         std::vector<std::uint8_t> questions(1000);
         // The values wrap at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, 256 neighbouring
         // bytes are all different, and a shifted or shortened copy would not compare equal.
         for (std::size_t i = 0; i < questions.size(); ++i) {
           questions[i] = static_cast<std::uint8_t>(i * 7);
         }
         testing::WriteBytes(door.QuestionsPath(), questions);
       }},
  };
  for (const auto& c : cases) {
    UndoTree door;
    // The live question alone, so that no record changes on the first case's night.
    door.tree.questions = {testing::Question("Live")};
    // Writes a fresh pair under the tree's own names. The renames below then replace the files the
    // constructor left, so the directory again holds one of each.
    door.tree.Write();
    fs::rename(door.tree.UserVotePath(), door.UsersPath());
    fs::rename(door.tree.QuestionPath(), door.QuestionsPath());
    c.arrange(door, tail);
    const std::vector<std::uint8_t> users = testing::ReadBytes(door.UsersPath());
    const std::vector<std::uint8_t> questions = testing::ReadBytes(door.QuestionsPath());
    ASSERT_EQ(door.Ztk().exit_code, 0) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.Data("KVOT1.BAK")), users) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.Data("KVOT2.BAK")), questions) << c.name;
    // Whole records show that the night did drop the odd bytes, so the undo that follows has
    // something to bring back.
    EXPECT_EQ(testing::ReadBytes(door.UsersPath()).size() % UserVoteRecord::kSize, 0u) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()).size() % QuestionRecord::kSize, 0u)
        << c.name;
    // And back, every byte.
    ASSERT_EQ(door.Ztk({"--undo"}).exit_code, 0) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.UsersPath()), users) << c.name;
    EXPECT_EQ(testing::ReadBytes(door.QuestionsPath()), questions) << c.name;
  }
}

}  // namespace
}  // namespace kvot
