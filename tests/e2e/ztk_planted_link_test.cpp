// Links planted in DataPath, where the door's users may write: ztk never writes through one.  A
// link at the journal's name, at a backup's or its record's temporary name or at a backup's or
// its record's name is removed (the log says so) and the file made anew, with the mode of the data
// file it copies; the file the link pointed to, or the missing name it pointed at, is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "run_log.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;

TEST(ZtkPlantedLinkTest, NoFileIsReachedThroughALinkAtTheJournalOrABackup) {
  int cases = 0;
  for (const char* name : {"KVOTZTK.JNL", "KVOT1.BK$", "KVOT2.BK$", "KVOT1.BAK", "KVOT2.BAK",
                           "KVOTBAK.PR$", "KVOTBAK.PAR"}) {
    for (const bool target_exists : {true, false}) {
      testing::BbsTree tree;
      const LocalDateTime now = SystemClock().Now();
      tree.door_users = {testing::DoorUser("Zed Zimmer", {1, 2}),
                         testing::DoorUser("Eve Departed")};
      tree.questions = {testing::Question("Old"), testing::Question("Modems")};
      tree.questions[0].SetStartDate(DaysSince1600({now.year, now.month, now.day}) - 100);
      tree.AddBbsUser("Zed Zimmer");
      tree.config.SetDaysToRun(30);
      tree.Write();
      ::chmod(tree.UserVotePath().c_str(), 0600);
      ::chmod(tree.QuestionPath().c_str(), 0640);
      // The file an attacker wants overwritten, elsewhere.
      fs::create_directory(tree.root() + "/home");
      const std::string target = tree.root() + "/home/authorized_keys";
      if (target_exists) {
        testing::WriteBytes(target, {'s', 's', 'h', '-', 'r', 's', 'a'});
        ::chmod(target.c_str(), 0600);
      }
      const std::string planted = tree.root() + "/kvot/" + name;
      fs::create_symlink(target, planted);
      const std::string what = std::string(name) + (target_exists ? " to a file" : " to nothing");

      const testing::ProcessResult result =
          testing::RunProcess({testing::ZtkPath(), tree.ConfigPath()});
      ++cases;
      ASSERT_EQ(result.exit_code, 0) << what << "\n" << testing::ReadText(tree.LogPath());
      EXPECT_EQ(testing::CountLines(tree.LogPath(), std::string("        -----") + name +
                                                        " was a link: removed, not followed."),
                1u)
          << what;
      if (target_exists) {
        EXPECT_EQ(testing::ReadBytes(target),
                  (std::vector<std::uint8_t>{'s', 's', 'h', '-', 'r', 's', 'a'}))
            << what;
        EXPECT_EQ(testing::PermissionsOf(target), 0600u) << what;
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << what;
      }
      EXPECT_FALSE(fs::is_symlink(planted)) << what;
      // The pack ran, and its backups have their data files' modes.
      EXPECT_EQ(tree.ReadQuestions().size(), 1u) << what;
      EXPECT_EQ(testing::PermissionsOf(tree.root() + "/kvot/KVOT1.BAK"), 0600u) << what;
      EXPECT_EQ(testing::PermissionsOf(tree.root() + "/kvot/KVOT2.BAK"), 0640u) << what;
      // The pair's record: what both data files allow.
      EXPECT_EQ(testing::PermissionsOf(tree.root() + "/kvot/KVOTBAK.PAR"), 0600u) << what;
      EXPECT_FALSE(fs::exists(fs::symlink_status(tree.root() + "/kvot/KVOT1.BK$"))) << what;
    }
  }
  RecordProperty("links", cases);
}

}  // namespace
}  // namespace kvot
