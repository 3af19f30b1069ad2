// The dry run: on a tree where every task has work it tells each decision, changes no byte and
// no modification time of any file, and what it told is what a real run then does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "bbs_tree.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/question_report.h"
#include "maintenance/run_context.h"
#include "platform/calendar.h"
#include "platform/cp437.h"

namespace kvot {
namespace {

// Compares whole lines, so indentation and spacing have to match exactly too.
bool Told(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest()
      : memory_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        tree_(memory_.files, "/bbs") {
    tree_.door_users = {testing::DoorUser("Zed Zimmer", {1, 2, 4}),
                        testing::DoorUser("Eve Departed", {1}),
                        testing::DoorUser("Alice Walker", {3, 4})};
    Clock& clock = memory_.clock;
    tree_.questions = {testing::Question("Old", clock), testing::Question("Modems", clock, 1),
                       testing::Question("Gone", clock, 0, 1), testing::Question("Pizza", clock)};
    tree_.questions[0].SetStartDate(DaysSince1600({1995, 1, 1}));
    tree_.AddBbsUser("Alice Walker");
    tree_.AddBbsUser("Zed Zimmer");
    tree_.AddBbsUser("Carol King");
    tree_.config.SetDaysToRun(30);
    tree_.config.SetOldQuestionFormat(2);
    tree_.config.Set(ConfigRecord::kJamPath, tree_.root() + "/oldquest");
    tree_.Write();
    testing::WriteBytes(memory_.files, tree_.LogPath(), {'o', 'l', 'd', '\n'});
  }

  int Run(bool dry, std::string* output) {
    Screen screen;
    RunOptions options;
    options.dry_run = dry;
    output->clear();
    options.standard_output = [output](std::string_view text) { output->append(text); };
    RunContext run(memory_.env, screen, std::move(options));
    return RunMaintenance(run, {tree_.ConfigPath()});
  }

  testing::MemoryEnv memory_;
  testing::BbsTree tree_;
};

TEST_F(DryRunTest, TellsEveryDecisionAndChangesNothing) {
  const auto before = testing::SnapshotFiles(memory_.files, tree_.root());
  std::string output;
  ASSERT_EQ(Run(/*dry=*/true, &output), 0) << output;
  EXPECT_EQ(testing::SnapshotFiles(memory_.files, tree_.root()),
            before);  // no byte, no time, no new file (no JAM area)

  const std::vector<std::string> told = testing::SplitLines(output);
  for (const char* line : {
           "Dry run of the maintenance for  6/15/1995: nothing is written, posted or logged.",
           "        Maintenance Task 1.     Deleting Users Not Found In Users.BBS.",
           "          would purge door user \"Eve Departed\" (record 2 of KVOT1.DAT)",
           "        ----- 1 users would be deleted.",
           "          would set flags on 2 BBS users: Alice Walker, Carol King",
           "          would move question 1 \"Old\", posting this report to the JAM area",
           "          would drop door user \"Eve Departed\" (record 2 of KVOT1.DAT)",
           "          would drop question \"Old\" (record 1 of KVOT2.DAT)",
           "          would drop question \"Gone\" (record 3 of KVOT2.DAT)",
           "          votes would move from question position 2 to 1, 4 to 2",
       }) {
    if (std::string(line).ends_with(' ')) {
      const std::string prefix = line;
      EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                              [&](const std::string& t) { return t.starts_with(prefix); }))
          << "not told: " << line << "\n"
          << output;
    } else {
      EXPECT_TRUE(Told(told, line)) << "not told: " << line << "\n" << output;
    }
  }
  // The report, as a reader shows it.
  EXPECT_TRUE(Told(told, "  From:    The Votaris")) << output;
  EXPECT_TRUE(Told(told, "  Subject: Old Questions")) << output;
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& t) {
    return t.find("Subject : Old") != std::string::npos;
  })) << output;
}

// Both runs use the same tree, so the real one also shows that the dry one left all the work to
// do.
TEST_F(DryRunTest, ARealRunAfterwardsDoesWhatTheDryRunTold) {
  std::string told;
  ASSERT_EQ(Run(/*dry=*/true, &told), 0);
  std::string quiet;
  ASSERT_EQ(Run(/*dry=*/false, &quiet), 0);
  // Written as Zed, Eve, Alice, the records come back in name order, which puts Zed at index 1
  // below.
  EXPECT_EQ(testing::NamesOf(tree_.ReadDoorUsers()),
            (std::vector<std::string>{"Alice Walker", "Zed Zimmer"}));
  const std::vector<QuestionRecord> questions = tree_.ReadQuestions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].Subject(), "Modems");
  EXPECT_EQ(questions[1].Subject(), "Pizza");
  // Zed's votes on Modems and Pizza moved to positions 1 and 2.
  EXPECT_NE(tree_.ReadDoorUsers()[1].Vote(1), 0);
  EXPECT_NE(tree_.ReadDoorUsers()[1].Vote(2), 0);
  // Carol, the third BBS user added, is one of the two named by the dry run.
  EXPECT_EQ(tree_.FlagsOf(tree_.ReadBbsUsers()[2]), (std::array<std::uint8_t, 4>{1, 0, 0, 0x80}));
  const std::vector<std::string> log = tree_.LogLines();
  EXPECT_TRUE(Told(log, "        ----- 1 questions were moved."));
  EXPECT_TRUE(Told(log, "        -----Flags set for 2 users."));
}

// What a run logs of what it did, a dry run says in the conditional; the fixed texts stay the
// run's.
TEST_F(DryRunTest, SaysWhatTheRunWouldDoWhereTheRunSaysWhatItDid) {
  const struct {
    const char* done;   // in the run's log
    const char* would;  // in the dry run's output
  } lines[] = {
      {"        ----- 1 Users were deleted.", "        ----- 1 users would be deleted."},
      {"        -----Setting flags for 1 mandatory questions.",
       "        -----Flags would be set for 1 mandatory questions."},
      {"        -----Flags set for 2 users.", "        -----Flags would be set for 2 users."},
      {"        ----- 1 questions were moved.", "        ----- 1 questions would be moved."},
  };
  std::string told;
  ASSERT_EQ(Run(/*dry=*/true, &told), 0);
  std::string quiet;
  ASSERT_EQ(Run(/*dry=*/false, &quiet), 0);
  const std::vector<std::string> dry = testing::SplitLines(told);
  const std::vector<std::string> log = tree_.LogLines();
  for (const auto& line : lines) {
    EXPECT_TRUE(Told(log, line.done)) << line.done;
    EXPECT_TRUE(Told(dry, line.would)) << line.would << "\n" << told;
    EXPECT_FALSE(Told(dry, line.done)) << line.done;
  }

  // User files without a record: nobody would be purged.
  testing::WriteBytes(memory_.files, tree_.UserIndexPath(), {});
  testing::WriteBytes(memory_.files, tree_.UsersPath(), {});
  ASSERT_EQ(Run(/*dry=*/true, &told), 0);
  EXPECT_TRUE(Told(testing::SplitLines(told),
                   "        -----USERSIDX.BBS is empty: no users would be deleted."))
      << told;
  ASSERT_EQ(Run(/*dry=*/false, &quiet), 0);
  EXPECT_TRUE(Told(tree_.LogLines(), "        -----USERSIDX.BBS is empty: no users deleted."));
}

// The longest names the files hold, and a long message base path: every line the dry run tells
// fits 80 columns, and the report keeps its own lines whole.
TEST_F(DryRunTest, EveryLineFitsEightyColumns) {
  const std::string longest_name(35, 'N');
  tree_.door_users.push_back(testing::DoorUser("Departed " + std::string(26, 'd')));
  for (int i = 0; i < 8; ++i) tree_.AddBbsUser(std::string(30, static_cast<char>('a' + i)));
  QuestionRecord& old = tree_.questions[0];
  old.SetSubject(std::string(20, 'S'));
  old.SetCreatedBy(longest_name);
  old.SetQuestionText(std::string(65, 'Q'));
  old.SetAnswer(1, std::string(40, 'A'));
  // A path as long as the field holds (50 characters): it fits a line of its own.
  const std::string directory =
      tree_.root() + "/" + std::string(std::max<std::size_t>(1, 40 - tree_.root().size()), 'j');
  const std::string base = directory + "/oldquest";
  testing::MakeDirectories(memory_.files, directory);
  tree_.config.Set(ConfigRecord::kJamPath, base);
  tree_.Write();
  std::string told;
  ASSERT_EQ(Run(/*dry=*/true, &told), 0) << told;
  const std::vector<std::string> lines = testing::SplitLines(told);
  for (const std::string& line : lines) {
    EXPECT_LE(testing::Utf8Columns(line), kToldColumns) << line;
    EXPECT_FALSE(line.ends_with(' ')) << line;
  }
  // The report's lines, as the message holds them without the blanks that end them, each two
  // columns in; the line that says where it goes is wrapped at a blank.
  for (std::string line : QuestionReportLines(old)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::string shown = line.empty() ? "" : "  " + Cp437ToUtf8(line);
    EXPECT_TRUE(Told(lines, shown)) << "not told: " << shown << "\n" << told;
  }
  std::string words;  // the lines told, their indents and line ends as single blanks
  for (const std::string& line : lines) {
    words += " " + line.substr(std::min(line.size(), line.find_first_not_of(' ')));
  }
  EXPECT_NE(words.find(" would move question 1 \"" + std::string(20, 'S') +
                       "\", posting this report to the JAM area " + base + ": "),
            std::string::npos)
      << told;
}

TEST(WrapToColumnsTest, BreaksAtTheLastBlankThatFitsAndIndentsWhatFollows) {
  const struct {
    const char* line;
    std::size_t columns;
    std::vector<std::string> lines;
  } cases[] = {
      {"    one two three", 20, {"    one two three"}},
      {"    one two three   ", 20, {"    one two three"}},  // the blanks that end it go
      {"   ", 20, {""}},
      {"", 20, {""}},
      {"    one two three four five six", 20, {"    one two three", "      four five six"}},
      {"    one two three fourteen", 20, {"    one two three", "      fourteen"}},
      {"12345 7890", 10, {"12345 7890"}},  // exactly as wide as the room
      {"12345 78901", 10, {"12345", "  78901"}},
      // A word with no room on any line stays whole, on a line of its own.
      {"  a /a/very/long/path b", 8, {"  a", "    /a/very/long/path", "    b"}},
      {"  /a/very/long/path", 8, {"  /a/very/long/path"}},
      // Columns are characters: each box character of UTF-8 is one.
      {"\u2502\u2502\u2502\u2502\u2502 \u2502\u2502\u2502\u2502",
       10,
       {"\u2502\u2502\u2502\u2502\u2502 \u2502\u2502\u2502\u2502"}},
      {"\u2502\u2502\u2502\u2502\u2502 \u2502\u2502\u2502\u2502\u2502\u2502",
       10,
       {"\u2502\u2502\u2502\u2502\u2502", "  \u2502\u2502\u2502\u2502\u2502\u2502"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapToColumns(c.line, c.columns), c.lines) << "\"" << c.line << "\"";
  }
}

TEST_F(DryRunTest, EndsWithTheExitCodeOfTheRealRun) {
  RecordFile holder(memory_.files);  // another node, holding USERS.BBS for the whole run
  const struct {
    const char* name;
    std::function<void()> arrange;
    int code;
  } cases[] = {
      {"KVOT1.DAT missing", [&] { memory_.files.Remove(tree_.UserVotePath()); }, 5},
      {"USERS.BBS held by the BBS",
       [&] {
         ASSERT_EQ(holder.Open(tree_.UsersPath(), Ra200UserRecord::kSize, 2), 0);
         ASSERT_TRUE(holder.file().LockRegion(0, Ra200UserRecord::kSize) == 0);
       },
       3},
      {"31 questions",
       [&] {
         testing::WriteBytes(memory_.files, tree_.QuestionPath(),
                             EncodeRecords(std::vector<QuestionRecord>(
                                 31, testing::Question("More", memory_.clock, 1))));
       },
       201},
  };
  for (const auto& c : cases) {
    for (bool dry : {true, false}) {
      tree_.Write();
      c.arrange();
      std::string output;
      EXPECT_EQ(Run(dry, &output), c.code) << c.name << (dry ? ", dry run" : ", real run");
      holder.Close();
    }
  }
}

}  // namespace
}  // namespace kvot
