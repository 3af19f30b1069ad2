// The recovery of a stopped run inside a maintenance run, and alone as `ztk --recover`: journals
// that the data files explain are finished or dropped, a torn last entry is cut off, journals
// that no stop leaves are set aside with everything the door wrote and the backups kept, and
// the run then ends; a journal with DONE leaves the files alone.
#include "maintenance/pack_recovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <random>

#include "maintenance/maintenance_journal.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/run_exit.h"
#include "night_tree.h"
#include "platform/break_key.h"
#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "shared/locked_file.h"

namespace kvot {
namespace {

using testing::NightOutcome;
using testing::NightTree;

constexpr const char* kFinishing =
    "        -----Finishing the packing of the data files that an earlier run began.";
constexpr const char* kSetAside =
    "        -----KVOTZTK.JNL does not fit the data files: set aside as KVOTZTK.BAD.";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs `body` on `files` killed at the first file step for which `at` holds: from that step on
// every change is refused and changes nothing, so that the tree stays as a kill there leaves
// it; whether such a step came.
bool KilledAt(FaultFileSystem& files, const std::function<bool(FileStep, const std::string&)>& at,
              const std::function<int()>& body) {
  bool killed = false;
  files.SetStepHook([&](FileStep step, const std::string& path) {
    killed = killed || at(step, path);
    return killed ? EIO : 0;
  });
  body();
  files.SetStepHook(nullptr);
  return killed;
}

class PackRecoveryTest : public ::testing::Test {
 protected:
  PackRecoveryTest()
      : memory_(testing::kNightTime), night_(memory_, {testing::kJamFormat, false}) {}

  // The night, killed at the first file step for which `at` holds.
  void KillAt(const std::function<bool(FileStep, const std::string&)>& at) {
    ASSERT_TRUE(KilledAt(memory_.files, at, [this] { return night_.RunHere(); }));
  }
  // Killed once KVOT1.DAT is packed and before KVOT2.DAT is: the files half packed.
  void KillBetweenTheDataFiles() {
    KillAt([](FileStep step, const std::string& path) {
      return step == FileStep::kWrite && path.ends_with("KVOT2.DAT");
    });
  }

  int RecoverHere() {
    Screen screen;
    RunOptions options;
    options.mode = RunMode::kRecoverOnly;
    // Quiet: nothing on standard output, and the failures printed nowhere else.
    options.standard_output = [](std::string_view) {};
    options.standard_error = [](std::string_view) {};
    RunContext run(memory_.env, screen, std::move(options));
    return RunMaintenance(run, {night_.tree().ConfigPath()});
  }

  std::string DataFile(const std::string& name) { return night_.tree().root() + "/kvot/" + name; }

  testing::MemoryEnv memory_;
  NightTree night_;
};

TEST_F(PackRecoveryTest, AHalfPackedNightIsFinishedOnceAndTheBackupsStay) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();

  night_.Write();
  KillBetweenTheDataFiles();
  const std::vector<std::uint8_t> backup =
      testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK"));
  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_TRUE(HasLine(night_.tree().LogLines(), kFinishing));
  EXPECT_EQ(night_.Leftovers(), expected);
  // The backups still hold the files as the stopped night read them.
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK")), backup);
}

TEST_F(PackRecoveryTest, JournalsThatDoNotFitAreSetAsideAndEverythingTheDoorWroteStays) {
  // Another tree's journal, of a night stopped half way: other users, other questions.
  testing::MemoryEnv other_files(testing::kNightTime);
  NightTree other(other_files, {testing::kJamFormat, false});
  other.Write();
  {
    testing::BbsTree& tree = other.tree();
    for (UserVoteRecord& user : tree.door_users) user.SetUserName(user.UserName() + " II");
    tree.bbs_users.clear();
    tree.index.clear();
    for (const char* name : {"Zed Zimmer II", "Alice Walker II"}) tree.AddBbsUser(name);
    for (QuestionRecord& question : tree.questions) question.SetCreatedBy("Somebody Else");
    tree.Write();
    ASSERT_TRUE(KilledAt(
        other_files.files,
        [](FileStep step, const std::string& path) {
          return step == FileStep::kWrite && path.ends_with("KVOT2.DAT");
        },
        [&other] { return other.RunHere(); }));
  }
  const std::vector<std::uint8_t> other_journal =
      testing::ReadBytes(other.files(), other.JournalPath());
  ASSERT_FALSE(other_journal.empty());

  // An older night's journal: that night was stopped before it wrote, and then run again
  // without it; the door has written since, and another night has packed.
  night_.Write();
  KillAt([](FileStep step, const std::string& path) {
    return step == FileStep::kWrite && path.ends_with("KVOT1.DAT");
  });
  const std::vector<std::uint8_t> older_journal =
      testing::ReadBytes(night_.files(), night_.JournalPath());
  night_.files().Remove(night_.JournalPath());
  ASSERT_EQ(night_.RunHere(), 0);
  std::vector<UserVoteRecord> users = night_.tree().ReadDoorUsers();
  users.push_back(testing::DoorUser("Newcomer", {1}));
  testing::WriteBytes(night_.files(), night_.tree().UserVotePath(), EncodeRecords(users));
  night_.tree().bbs_users.push_back({"Newcomer", {}});
  night_.tree().index.push_back(NameCrc32("Newcomer", night_.tree().config.BbsSoftware()));
  {
    // Only the BBS's files again; the door's stay as they are now.
    const std::vector<std::uint8_t> door_users =
        testing::ReadBytes(night_.files(), night_.tree().UserVotePath());
    const std::vector<std::uint8_t> questions =
        testing::ReadBytes(night_.files(), night_.tree().QuestionPath());
    night_.tree().Write();
    testing::WriteBytes(night_.files(), night_.tree().UserVotePath(), door_users);
    testing::WriteBytes(night_.files(), night_.tree().QuestionPath(), questions);
  }
  ASSERT_EQ(night_.RunHere(), 0);  // sorts the newcomer in
  const NightOutcome since = night_.Leftovers();
  ASSERT_EQ(testing::NamesOf(night_.tree().ReadDoorUsers()),
            (std::vector<std::string>{"Alice Walker", "Newcomer", "Zed Zimmer"}));

  const struct {
    const char* name;
    std::vector<std::uint8_t> journal;
  } cases[] = {{"another tree's", other_journal}, {"an older night's", older_journal}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> backup =
        testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK"));
    testing::WriteBytes(night_.files(), night_.JournalPath(), c.journal);
    ASSERT_EQ(night_.RunHere(), kExitJournalSetAside) << c.name;
    EXPECT_TRUE(HasLine(night_.tree().LogLines(), kSetAside)) << c.name;
    EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOTZTK.BAD")), c.journal) << c.name;
    EXPECT_EQ(night_.Leftovers(), since) << c.name;
    EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK")), backup) << c.name;
  }
}

TEST_F(PackRecoveryTest, AJournalWithDoneLeavesFilesRestoredFromTheBackupsAlone) {
  night_.Write();
  // Stopped as the journal was being removed: both files packed and on disk, DONE written.
  KillAt([](FileStep step, const std::string& path) {
    return step == FileStep::kDelete && path.ends_with("KVOTZTK.JNL");
  });
  JournalContents journal;
  ASSERT_EQ(ReadJournal(night_.files(), night_.JournalPath(), &journal), dos::kOk);
  ASSERT_TRUE(journal.pack_done);
  // The sysop undoes the night, as the manual says.
  for (const char* name : {"1", "2"}) {
    testing::WriteBytes(
        night_.files(), DataFile(std::string("KVOT") + name + ".DAT"),
        testing::ReadBytes(night_.files(), DataFile(std::string("KVOT") + name + ".BAK")));
  }
  const std::vector<std::uint8_t> users = testing::ReadBytes(night_.files(), DataFile("KVOT1.DAT"));
  const std::vector<std::uint8_t> questions =
      testing::ReadBytes(night_.files(), DataFile("KVOT2.DAT"));

  ASSERT_EQ(RecoverHere(), 0);
  EXPECT_FALSE(testing::PathExists(night_.files(), night_.JournalPath()));
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.DAT")), users);
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT2.DAT")), questions);
}

TEST_F(PackRecoveryTest, AStopBeforeDoneIsFinishedAsDoneWithWhatTheDoorWroteSince) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome packed = night_.Leftovers();

  // Stopped as DONE was written, after both locks were released: the files are on disk as
  // packed, and the door works on them before the next run.
  night_.Write();
  auto flushed = std::make_shared<int>(0);
  KillAt([flushed](FileStep step, const std::string& path) {
    if (step == FileStep::kSync && path.ends_with("KVOT2.DAT")) ++*flushed;
    return *flushed > 0 && step == FileStep::kWrite && path.ends_with("KVOTZTK.JNL");
  });
  JournalContents journal;
  ASSERT_EQ(ReadJournal(night_.files(), night_.JournalPath(), &journal), dos::kOk);
  ASSERT_EQ(journal.packs.size(), 1u);
  ASSERT_FALSE(journal.pack_done);
  ASSERT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.DAT")), packed.users);
  ASSERT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT2.DAT")), packed.questions);
  {
    // The door: a newcomer who votes on Modems (now at position 1).
    RecordFile users(night_.files());
    RecordFile questions(night_.files());
    ASSERT_EQ(users.Open(DataFile("KVOT1.DAT"), UserVoteRecord::kSize, kOpenReadWrite), 0);
    ASSERT_EQ(questions.Open(DataFile("KVOT2.DAT"), QuestionRecord::kSize, kOpenReadWrite), 0);
    ASSERT_TRUE(LockRecordsOnce(users, 1, 2));
    ASSERT_TRUE(LockRecordsOnce(questions, 1, 2));
    QuestionRecord modems = night_.tree().ReadQuestions()[0];
    ASSERT_EQ(modems.Subject(), "Modems");
    modems.SetVoteCount(1, static_cast<std::int16_t>(modems.VoteCount(1) + 1));
    ASSERT_EQ(questions.Seek(0), 0);
    ASSERT_EQ(questions.WriteRecords(modems.bytes().data(), 1), 0);
    const UserVoteRecord newcomer = testing::DoorUser("Newcomer", {1});
    ASSERT_EQ(users.Seek(2), 0);
    ASSERT_EQ(users.WriteRecords(newcomer.bytes().data(), 1), 0);
  }
  const std::vector<std::uint8_t> users = testing::ReadBytes(night_.files(), DataFile("KVOT1.DAT"));
  const std::vector<std::uint8_t> questions =
      testing::ReadBytes(night_.files(), DataFile("KVOT2.DAT"));

  ASSERT_EQ(RecoverHere(), 0);
  EXPECT_TRUE(HasLine(night_.tree().LogLines(), kFinishing));
  EXPECT_FALSE(testing::PathExists(night_.files(), night_.JournalPath()));
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.DAT")), users);
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT2.DAT")), questions);
}

TEST_F(PackRecoveryTest, AJournalNoStopLeavesIsSetAsideTheRunEndsAndTheBackupsStay) {
  night_.Write();
  KillBetweenTheDataFiles();
  const std::vector<std::uint8_t> journal =
      testing::ReadBytes(night_.files(), night_.JournalPath());
  JournalContents contents = DecodeJournal(journal);
  ASSERT_EQ(contents.packs.size(), 1u);
  const std::size_t pack = contents.packs[0].offset;
  const std::vector<std::uint8_t> done = EncodeDoneEntry();
  // A damaged byte in the PACK entry, with the DONE of a later write after it.
  std::vector<std::uint8_t> damaged = journal;
  damaged[pack + 100] ^= 0x40;
  damaged.insert(damaged.end(), done.begin(), done.end());
  // A header that names a later layout.
  std::vector<std::uint8_t> later = journal;
  const std::vector<std::uint8_t> header = EncodeJournalHeader(kJournalVersion + 1);
  std::copy(header.begin(), header.end(), later.begin());
  // No header at all: bytes of anything.
  std::vector<std::uint8_t> garbage(5000);
  std::mt19937 random(24);
  for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(random());
  // DONE over the files the kill left half written: KVOT1.DAT packed, KVOT2.DAT not.
  std::vector<std::uint8_t> forged_done = journal;
  forged_done.insert(forged_done.end(), done.begin(), done.end());

  const struct {
    const char* name;
    std::vector<std::uint8_t> journal;
    const char* line;
  } cases[] = {
      {"damaged", damaged, "is damaged, not torn by a stop"},
      {"of a later layout", later, "is of a later layout than this ztk reads"},
      {"garbage", garbage, "begins with no journal header"},
      {"DONE over half-written files", forged_done,
       "says the pack was done, but the data files are half written"},
  };
  for (const auto& c : cases) {
    night_.Write();
    night_.files().Remove(DataFile("KVOTZTK.BAD"));
    KillBetweenTheDataFiles();
    const std::vector<std::uint8_t> users_backup =
        testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK"));
    const std::vector<std::uint8_t> questions_backup =
        testing::ReadBytes(night_.files(), DataFile("KVOT2.BAK"));
    testing::WriteBytes(night_.files(), night_.JournalPath(), c.journal);
    const NightOutcome left = night_.Leftovers();
    ASSERT_EQ(night_.RunHere(), kExitJournalSetAside) << c.name;
    const std::vector<std::string> log = night_.tree().LogLines();
    EXPECT_TRUE(HasLine(
        log, std::string("        -----KVOTZTK.JNL ") + c.line + ": set aside as KVOTZTK.BAD."))
        << c.name;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3],
              " !  6/15/1995   9:05:03 pm   Journal set aside as KVOTZTK.BAD.");
    EXPECT_NE(log[log.size() - 2].find("compare KVOT1.DAT and KVOT2.DAT with KVOT1.BAK and "
                                       "KVOT2.BAK, which `ztk --undo` puts back"),
              std::string::npos)
        << log[log.size() - 2];
    EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOTZTK.BAD")), c.journal) << c.name;
    // Nothing else was written: the files are as the kill left them.
    NightOutcome now = night_.Leftovers();
    EXPECT_FALSE(now.journal_left) << c.name;
    now.journal_left = true;
    EXPECT_EQ(now, left) << c.name;

    // The nights after it run, but keep the backups while KVOTZTK.BAD is newer, and say so.
    for (int night = 0; night < 2; ++night) {
      night_.Write();
      ASSERT_EQ(night_.RunHere(), 0) << c.name;
      EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK")), users_backup) << c.name;
      EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT2.BAK")), questions_backup)
          << c.name;
      EXPECT_EQ(night_.tree().LogLines().back(),
                "        -----KVOT1.BAK and KVOT2.BAK kept: KVOTZTK.BAD is newer; remove it once "
                "the data files are compared with them.")
          << c.name;
    }
  }
  // Once it is gone, the next night writes them again.
  night_.files().Remove(DataFile("KVOTZTK.BAD"));
  night_.Write();
  const std::vector<std::uint8_t> users =
      testing::ReadBytes(night_.files(), night_.tree().UserVotePath());
  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK")), users);
}

TEST_F(PackRecoveryTest, ATornLastEntryIsCutOffAndTheNightGoesOn) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();

  // The PACK entry, torn as it was being appended: the files were not touched yet.
  night_.Write();
  KillAt([](FileStep step, const std::string& path) {
    return step == FileStep::kWrite && path.ends_with("KVOT1.DAT");
  });
  const std::vector<std::uint8_t> journal =
      testing::ReadBytes(night_.files(), night_.JournalPath());
  const JournalContents contents = DecodeJournal(journal);
  ASSERT_EQ(contents.packs.size(), 1u);
  const std::size_t pack = contents.packs[0].offset;
  std::vector<std::uint8_t> short_entry = journal;
  short_entry.resize(short_entry.size() - 700);
  // Its whole length, with the sectors after its first one never written.
  std::vector<std::uint8_t> zeros = journal;
  std::fill(zeros.begin() + static_cast<long>((pack / 512 + 1) * 512), zeros.end(), 0);
  // Its whole length, with one sector of it as the disk had it before: a wrong check value.
  std::vector<std::uint8_t> bad_check = journal;
  std::fill_n(bad_check.begin() + static_cast<long>((pack / 512 + 2) * 512), 512, 0x11);
  // A header cut short, and one whose sector was never written: a night stopped as it began
  // its journal.
  const std::vector<std::uint8_t> header = EncodeJournalHeader();
  const std::vector<std::uint8_t> header_cut(header.begin(), header.begin() + 7);
  const std::vector<std::uint8_t> header_zeros(header.size(), 0);

  const struct {
    const char* name;
    std::vector<std::uint8_t> journal;
    bool stopped_at_the_pack;
  } cases[] = {{"short", short_entry, true},
               {"zeros", zeros, true},
               {"bad check value", bad_check, true},
               {"header cut short", header_cut, false},
               {"header of zeros", header_zeros, false}};
  for (const auto& c : cases) {
    const JournalContents torn = DecodeJournal(c.journal);
    EXPECT_FALSE(torn.damaged) << c.name;
    EXPECT_LT(torn.sound_length, torn.file_length) << c.name;
    night_.Write();
    if (c.stopped_at_the_pack) {
      KillAt([](FileStep step, const std::string& path) {
        return step == FileStep::kWrite && path.ends_with("KVOT1.DAT");
      });
    }
    const std::vector<std::uint8_t> users_backup =
        testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK"));
    testing::WriteBytes(night_.files(), night_.JournalPath(), c.journal);
    ASSERT_EQ(night_.RunHere(), 0) << c.name;
    EXPECT_EQ(night_.Leftovers(), expected) << c.name;
    EXPECT_FALSE(testing::PathExists(night_.files(), DataFile("KVOTZTK.BAD"))) << c.name;
    EXPECT_EQ(testing::ReadBytes(night_.files(), DataFile("KVOT1.BAK")), users_backup) << c.name;
  }
}

TEST_F(PackRecoveryTest, AJournalOfTheFirstLayoutIsFinished) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();

  night_.Write();
  KillBetweenTheDataFiles();
  // The same journal as the first layout wrote it: no header, and a PACK entry without maps.
  const JournalContents contents =
      DecodeJournal(testing::ReadBytes(night_.files(), night_.JournalPath()));
  ASSERT_EQ(contents.packs.size(), 1u);
  PackImage image = contents.packs[0].image;
  std::vector<std::uint8_t> pack = EncodePackEntry(image);
  const std::size_t maps = 2 * (image.question_map.size() + image.user_map.size());
  std::vector<std::uint8_t> first_layout(pack.begin(), pack.end() - 4 - static_cast<long>(maps));
  EncodeFixed32(&first_layout[4], static_cast<std::uint32_t>(first_layout.size() - 8));
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i < first_layout.size(); ++i) crc = Crc32Step(crc, first_layout[i]);
  std::uint8_t crc_bytes[4];
  EncodeFixed32(crc_bytes, ~crc);
  first_layout.insert(first_layout.end(), std::begin(crc_bytes), std::end(crc_bytes));
  std::vector<std::uint8_t> journal;
  for (const MovedQuestion& posted : contents.posted) {
    const std::vector<std::uint8_t> entry = EncodePostingEntry(true, {.question = posted});
    journal.insert(journal.end(), entry.begin(), entry.end());
  }
  journal.insert(journal.end(), first_layout.begin(), first_layout.end());
  testing::WriteBytes(night_.files(), night_.JournalPath(), journal);
  ASSERT_EQ(DecodeJournal(journal).version, 1);

  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_TRUE(HasLine(night_.tree().LogLines(), kFinishing));
  EXPECT_EQ(night_.Leftovers(), expected);
}

TEST_F(PackRecoveryTest, TheRecoveryAloneFinishesThePackAndRunsNoTask) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();

  night_.Write();
  KillBetweenTheDataFiles();
  const std::size_t lines_before = night_.tree().LogLines().size();
  ASSERT_EQ(RecoverHere(), 0);
  std::vector<std::string> log = night_.tree().LogLines();
  ASSERT_EQ(log.size(), lines_before + 2);
  EXPECT_EQ(log[lines_before], " Recovery of an interrupted run :  6/15/1995  9:05:03 pm.");
  EXPECT_EQ(log[lines_before + 1], kFinishing);
  EXPECT_EQ(night_.Leftovers(), expected);
  // Nothing left to recover: nothing is written at all.
  ASSERT_EQ(RecoverHere(), 0);
  EXPECT_EQ(night_.tree().LogLines().size(), lines_before + 2);
}

TEST_F(PackRecoveryTest, TheBreakKeyDuringTheRecoveryLetsItFinishAndThenEndsWith255) {
  night_.Write();
  ASSERT_EQ(night_.RunHere(), 0);
  const NightOutcome expected = night_.Leftovers();

  night_.Write();
  KillBetweenTheDataFiles();
  memory_.files.SetObserver([](const FileEvent& event) {
    const std::string written(event.bytes.begin(), event.bytes.end());
    if (event.kind == FileEvent::Kind::kWrite && written.find("-----Finishing") != written.npos) {
      SetBreakRequested(true);
    }
  });
  const int code = RecoverHere();
  memory_.files.SetObserver(nullptr);
  SetBreakRequested(false);
  EXPECT_EQ(code, 255);
  EXPECT_EQ(night_.Leftovers(), expected);
  const std::vector<std::string> log = night_.tree().LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], " !  6/15/1995   9:05:03 pm   Sysop Hit Ctrl-Break!");
}

TEST_F(PackRecoveryTest, ALinkAtTheJournalsNameIsRemovedAndNotFollowed) {
  night_.Write();
  const std::string target = night_.tree().root() + "/authorized_keys";
  testing::WriteBytes(night_.files(), target, {'k', 'e', 'y'});
  ASSERT_EQ(night_.files().MakeSymbolicLink(target, night_.JournalPath()), 0);
  ASSERT_EQ(night_.RunHere(), 0);
  EXPECT_TRUE(HasLine(night_.tree().LogLines(),
                      "        -----KVOTZTK.JNL was a link: removed, not followed."));
  EXPECT_EQ(testing::ReadBytes(night_.files(), target), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
  EXPECT_FALSE(IsSymbolicLink(night_.files(), night_.JournalPath()));
}

}  // namespace
}  // namespace kvot
