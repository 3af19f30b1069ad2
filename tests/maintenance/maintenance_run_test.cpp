/*
 * Drives whole maintenance runs, and a few of their parts, against files, a clock and a sleeper
 * kept in memory, then checks the exit code, the screen, the log and the captured output. A
 * typical test writes a small BBS tree with WriteConfig, calls RunMaintenance on run_ and reads
 * the results back through screen_, log_ and printed_. The clock stands at 21:05:03 on 15 June
 * 1995 until a test sets it, so stamps can be compared as literal text. The break request lives
 * outside the fixture, so the test that sets it must clear it again.
 */
#include "maintenance/maintenance_run.h"

#include <gtest/gtest.h>

#include "bbs_tree.h"
#include "capture_stdout.h"
#include "maintenance/exit_handler.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/text_format.h"
#include "shared/config_record.h"
#include "test_support.h"

namespace kvot {
namespace {

// C++ initialises members in the order they are declared, and this class relies on it: config_ and
// log_ ask tree_ for their paths, and run_ comes last because it is given memory_.env, screen_ and
// a pointer to printed_.
class MaintenanceRunTest : public ::testing::Test {
 protected:
  MaintenanceRunTest()
      : memory_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        tree_(memory_.files, "/bbs"),
        run_(memory_.env, screen_, Collected(&printed_)) {}

  // What the run writes to standard output, collected in `*printed`.
  static RunOptions Collected(std::string* printed) {
    RunOptions options;
    // The callback keeps the bare pointer, so the string has to outlive the options and the run
    // made from them.
    options.standard_output = [printed](std::string_view text) { printed->append(text); };
    return options;
  }

  testing::MemoryEnv memory_;
  testing::FakeClock& clock_ = memory_.clock;
  testing::RecordingSleeper& sleeper_ = memory_.sleeper;
  testing::BbsTree tree_;
  std::string config_ = tree_.ConfigPath();
  std::string log_ = tree_.LogPath();

  // A BBS tree with one door user who is a BBS user, then the configuration at `size` bytes.
  void WriteConfig(std::size_t size = ConfigRecord::kSize) {
    tree_.door_users = {testing::DoorUser("Alice Walker")};
    tree_.AddBbsUser("Alice Walker");
    tree_.Write();
    std::vector<std::uint8_t> bytes(tree_.config.bytes().begin(), tree_.config.bytes().end());
    // Pads with 0xAA or cuts off: 1000 adds filler after the record, 810 leaves it incomplete. The
    // tree is written first, since Write puts its own configuration at this path and would replace
    // these bytes.
    bytes.resize(size, 0xAA);
    testing::WriteBytes(memory_.files, config_, bytes);
  }

  std::string printed_;  // what the run wrote to standard output
  Screen screen_;
  RunContext run_;
};

TEST_F(MaintenanceRunTest, HeaderWindowAndLogHeaderLine) {
  WriteConfig();
  testing::WriteBytes(memory_.files, log_, {'o', 'l', 'd', '\n'});
  EXPECT_EQ(RunMaintenance(run_, {config_}), 0);
  const std::vector<std::string> log = testing::SplitLines(testing::ReadText(memory_.files, log_));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "old");  // appended to
  EXPECT_EQ(log[1], " Daily Maintenance for :  6/15/1995  9:05:03 pm.");
  // The window over rows 1-6, bright white on blue with the double-top frame.
  EXPECT_EQ(screen_.At(1, 1).character, 0xD5);
  EXPECT_EQ(screen_.At(6, 80).character, 0xBE);
  EXPECT_EQ(screen_.At(3, 40).attribute, 0x1F);
  EXPECT_EQ(screen_.Text(2, 2, 78), CenterText("The Votaris Maintenance Utility 1.10", 78));
  // Interior row 7 (screen row 8) in yellow on black.
  EXPECT_EQ(screen_.Text(8, 2, 78), CenterText("Daily Maintenance for  6/15/1995.", 78));
  EXPECT_EQ(screen_.At(8, 30).attribute, 0x0E);
  // The tasks from interior row 9, the elapsed time below them, the cursor two rows lower.
  const char* const rows[] = {
      "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.",
      "        ----- 1 users Found in Votaris User Data File.",
      "        ----- 1 users Found in Remote Access User File",
      "        ----- 0 Users were deleted.",
      "        Maintenance Task 2.     Setting Flags For Mandatory Voting.",
      "        -----No mandatory questions.",
      "        Maintenance Task 3.     Moving Expired Questions.",
      "        Maintenance Task 4.     Packing Data Files.",
      "        Active : 0:0",
  };
  for (int i = 0; i < 9; ++i) {
    const std::string expected = rows[i];
    // One column more than the text is read and must be blank, so a longer number after "0:" would
    // not pass. At i = 8 this is row 18, and two rows lower gives the cursor row 20 checked below.
    EXPECT_EQ(screen_.Text(10 + i, 2, static_cast<int>(expected.size()) + 1), expected + " ")
        << "interior row " << 9 + i;
    // The text starts in column 2 with eight blanks, so column 10 holds its first visible
    // character.
    EXPECT_EQ(screen_.At(10 + i, 10).attribute, 0x0F) << "interior row " << 9 + i;
  }
  EXPECT_EQ(screen_.cursor_row(), 20);
  EXPECT_EQ(screen_.cursor_column(), 2);
  EXPECT_EQ(screen_.cursor_shape(), CursorShape::kNormal);
  // Shown nowhere (as from cron), the window opened at once.
  EXPECT_TRUE(sleeper_.sleeps().empty());
}

TEST_F(MaintenanceRunTest, OnATerminalTheHeaderWindowExplodes) {
  class Shown final : public Renderer {
   public:
    // Nothing needs drawing: that a renderer is set at all is what makes the window open in timed
    // steps.
    void Present(const Screen&) override {}
  } shown;
  screen_.SetRenderer(&shown);
  WriteConfig();
  EXPECT_EQ(RunMaintenance(run_, {config_}), 0);
  // The renderer ends with this test body while screen_ lives on in the fixture, so the pointer is
  // taken back first.
  screen_.SetRenderer(nullptr);
  ASSERT_FALSE(sleeper_.sleeps().empty());
  EXPECT_EQ(sleeper_.sleeps().front(), 5u);  // 5 ms steps
}

TEST_F(MaintenanceRunTest, AMissingLogIsCreatedWithTheHeaderLine) {
  WriteConfig();
  EXPECT_EQ(RunMaintenance(run_, {config_}), 0);
  EXPECT_EQ(testing::SplitLines(testing::ReadText(memory_.files, log_)).front(),
            " Daily Maintenance for :  6/15/1995  9:05:03 pm.");
}

TEST_F(MaintenanceRunTest, ALongerConfigurationIsReadAsItsFirstRecord) {
  WriteConfig(1000);
  EXPECT_EQ(RunMaintenance(run_, {config_}), 0);
}

TEST_F(MaintenanceRunTest, MissingConfigurationIsCodeOneOnStandardOutput) {
  // No tree is written here, so the open fails. Standard output gets the message for the code,
  // then the path with the system's reason, then a blank line.
  EXPECT_EQ(RunMaintenance(run_, {tree_.root() + "/missing.cfg"}), 1);
  EXPECT_EQ(printed_,
            " !  6/15/1995   9:05:03 pm   No Configuration File Found.\n"
            " !  6/15/1995   9:05:03 pm   cannot open " +
                tree_.root() + "/missing.cfg: No such file or directory\n\n");
}

TEST_F(MaintenanceRunTest, AShortConfigurationIsARunTimeIoError) {
  WriteConfig(810);
  EXPECT_EQ(RunMaintenance(run_, {config_}), 100);
  const std::vector<std::string> lines = testing::SplitLines(printed_);
  ASSERT_EQ(lines.size(), 4u);
  // rfind from position 0 tests for a prefix, which leaves the wording after the parenthesis open.
  EXPECT_EQ(lines[0].rfind(" !  6/15/1995   9:05:03 pm   Error : 100 (", 0), 0u);
  EXPECT_EQ(lines[1],
            " !  6/15/1995   9:05:03 pm   I/O ERROR : Disk read error, read past eof on Typed "
            "File");
  EXPECT_EQ(lines[2],
            " !  6/15/1995   9:05:03 pm   cannot read " + config_ + ": read past end of file");
  // The short read ends the run before it makes a log.
  EXPECT_FALSE(testing::PathExists(memory_.files, log_));
}

TEST_F(MaintenanceRunTest, HeldConfigurationLockTimesOutWithCodeThree) {
  WriteConfig();
  File holder(memory_.files);
  ASSERT_EQ(holder.OpenExisting(config_, 2), dos::kOk);
  // The holder is a second handle in the same process, so locks must conflict between handles and
  // not just between processes. It stays open through all six attempts.
  ASSERT_EQ(holder.LockRegion(196651, 196651), dos::kOk);
  EXPECT_EQ(RunMaintenance(run_, {config_}), 3);
  EXPECT_EQ(printed_,
            " !  6/15/1995   9:05:03 pm   File Lock Timeout.\n"
            " !  6/15/1995   9:05:03 pm   cannot lock " +
                config_ +
                ": another program kept it locked through 6 attempts in 9 "
                "seconds\n\n");
  // Six attempts with 3 x 500 ms after each.
  EXPECT_EQ(sleeper_.sleeps(), std::vector<unsigned>(18, 500));
}

TEST_F(MaintenanceRunTest, ElapsedTimeShowsMinutesAndSecondsOnly) {
  const LocalDateTime start{.year = 1995, .month = 6, .day = 15, .hour = 23, .minute = 59};
  // Seconds are not padded, and whole hours and days drop out: the third case ends 1 hour and 2
  // seconds after the start and shows 0:2, the last ends 15 days, 2 minutes and 40 seconds after
  // it and shows 2:40.
  const struct {
    LocalDateTime end;
    const char* text;
  } cases[] = {
      {{.year = 1995, .month = 6, .day = 15, .hour = 23, .minute = 59, .second = 3}, "0:3"},
      {{.year = 1995, .month = 6, .day = 16, .hour = 0, .minute = 0, .second = 5}, "1:5"},
      {{.year = 1995, .month = 6, .day = 16, .hour = 0, .minute = 59, .second = 2}, "0:2"},
      {{.year = 1995, .month = 7, .day = 1, .hour = 0, .minute = 1, .second = 40}, "2:40"},
  };
  for (const auto& c : cases) {
    run_.set_screen_row(20);
    clock_.Set(start);
    // The start is read from the fake clock itself, so the clock must stand at `start` before this
    // line and move to the end time after it.
    run_.set_start_milliseconds(clock_.MonotonicMilliseconds());
    clock_.Set(c.end);
    WriteElapsedTime(run_);
    const std::string expected = std::string("        Active : ") + c.text;
    EXPECT_EQ(screen_.Text(21, 2, static_cast<int>(expected.size()) + 1), expected + " ") << c.text;
    // Interior row 20 is screen row 21; the row then moves on by two, which leaves one blank row
    // below the time.
    EXPECT_EQ(run_.screen_row(), 22);
    screen_.Clear(0);
  }
}

TEST_F(MaintenanceRunTest, TheBreakKeyEndsTheRunBetweenPasses) {
  WriteConfig();
  SetBreakRequested(true);
  EXPECT_EQ(RunMaintenance(run_, {config_}), 255);
  // The request outlasts the run and the fixture, so a later run in this process would end with
  // 255 as well.
  SetBreakRequested(false);
  EXPECT_EQ(printed_, " !  6/15/1995   9:05:03 pm   Sysop Hit Ctrl-Break!\n\n");
}

TEST_F(MaintenanceRunTest, AnUnwritableLogGoesToStandardError) {
  run_.set_error_log_path(tree_.root() + "/no/such/dir/ZTK.LOG");
  // The options set no callback for standard error, so the text is expected on the process's own
  // descriptor, and that is what gets captured.
  testing::CaptureStdout err(STDERR_FILENO);
  ExitHandler(run_, RunExit::Code(3));  // must not throw
  EXPECT_EQ(err.Text(), " !  6/15/1995   9:05:03 pm   File Lock Timeout.\n\n");
  EXPECT_EQ(printed_, "");
}

// The mode the run is made with chooses, once, where its lines go and how it claims a lock: a
// run logs and says what it did, and takes the lock; a dry run appends nothing, tells what the
// run would do, and only looks at the lock, leaving it free for a run.
TEST_F(MaintenanceRunTest, TheModeChoosesWhereTheLinesGoAndHowALockIsClaimed) {
  const struct {
    bool dry_run;
    const char* logged;  // nullptr: no log is made
    const char* printed;
    bool left_held;  // the region, once claimed, is held for other handles
  } cases[] = {
      {false, "logged\n        done\n", "", true},
      {true, nullptr, "told\n        would\n", false},
  };
  tree_.Write();
  for (const auto& c : cases) {
    // The first case leaves a log behind, which would hide whether the dry run makes one.
    memory_.files.Remove(log_);
    std::string printed;
    RunOptions options;
    options.dry_run = c.dry_run;
    options.standard_output = [&](std::string_view text) { printed += text; };
    RunContext run(memory_.env, screen_, std::move(options));
    run.set_error_log_path(log_);
    run.Log({"logged"});
    run.Tell("told");
    run.DoneLine("        done", "        would", 0x0F);
    // Given the log's own path, this must neither create the file in a dry run nor add text to it
    // in a run.
    run.ForeseeWrite(log_);
    if (c.logged == nullptr) {
      EXPECT_FALSE(testing::PathExists(memory_.files, log_)) << c.dry_run;
    } else {
      EXPECT_EQ(testing::ReadText(memory_.files, log_), c.logged) << c.dry_run;
    }
    EXPECT_EQ(printed, c.printed) << c.dry_run;
    EXPECT_EQ(run.LogIsStandardOutput(), c.dry_run);

    File claimer(memory_.files);
    File other(memory_.files);
    ASSERT_EQ(claimer.OpenExisting(tree_.UserVotePath(), kOpenReadWrite), dos::kOk);
    ASSERT_EQ(other.OpenExisting(tree_.UserVotePath(), kOpenReadWrite), dos::kOk);
    EXPECT_TRUE(run.ClaimRegion(claimer, 1000, 1)) << c.dry_run;
    bool held = false;
    ASSERT_EQ(other.TestRegion(1000, 1, &held), dos::kOk);
    EXPECT_EQ(held, c.left_held) << c.dry_run;
    // Held by another handle, the region is refused in either mode.
    if (!c.left_held) {
      // A dry run's claim leaves the region free, so the test locks it here; in a run `claimer`
      // still holds it. Either way `third` meets a region that another handle holds.
      ASSERT_EQ(other.LockRegion(1000, 1), dos::kOk);
    }
    File third(memory_.files);
    ASSERT_EQ(third.OpenExisting(tree_.UserVotePath(), kOpenReadWrite), dos::kOk);
    EXPECT_FALSE(run.ClaimRegion(third, 1000, 1)) << c.dry_run;
  }
}

}  // namespace
}  // namespace kvot
