// The lines a sysop gets when ztk fails, from the real binary: after the fixed lines of each
// failure, the line that names the file as configured and as mapped and the operating system's
// reason, in the log (standard output before the log is known) and, since no screen shows them
// here, on standard error; the report that could not be posted, from a run and a dry run; and
// user files of the other BBS version, refused before anything is written.  (The line of a lock
// held past the retries is tried in-process, where the retries' waits are counted, not waited.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "bbs_tree.h"
#include "e2e_support.h"
#include "maintenance/run_context.h"
#include "platform/calendar.h"
#include "platform/dos_error.h"
#include "run_log.h"

namespace kvot {
namespace {

namespace fs = std::filesystem;
using testing::BbsTree;
using testing::DoorUser;
using testing::Question;

// " ! " + date + two blanks + time + three blanks.
constexpr std::size_t kStampLength = 3 + 10 + 2 + 11 + 3;

// The messages of the exit handler's lines in `lines` (the stamps checked and cut off), up to
// the empty line that ends them; the last block of them in the text.
std::vector<std::string> ExitMessages(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    if (testing::IsExitLine(line, ".*")) {
      messages.push_back(line.substr(kStampLength));
    } else if (!messages.empty() && !line.empty()) {
      messages.clear();  // a later block
    }
  }
  return messages;
}

// A tree named through drive C:, so that every line shows a path as configured and as mapped.
class ZtkFailureLinesTest : public ::testing::Test {
 protected:
  ZtkFailureLinesTest() {
    tree_.UseDosDrivePaths();
    tree_.door_users = {DoorUser("Alice Walker"), DoorUser("Bob Departed")};
    tree_.questions = {Question("Modems", 1)};
    tree_.AddBbsUser("Alice Walker");
  }

  std::string Host(const std::string& name) const { return tree_.root() + "/" + name; }
  // "C:\KVOT\KVOT2.DAT (mapped to <root>/kvot/KVOT2.DAT)"
  std::string Named(const std::string& dos, const std::string& host) const {
    return dos + " (mapped to " + Host(host) + ")";
  }

  testing::ProcessResult Run(std::vector<std::string> options = {},
                             const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {testing::ZtkPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tree_.ConfigPath());
    std::vector<std::string> env = {"KVOT_DRIVES=C=" + tree_.root()};
    env.insert(env.end(), environment.begin(), environment.end());
    return testing::RunProcess(argv, env);
  }

  BbsTree tree_;
};

struct FailureCase {
  const char* name;
  std::function<void(ZtkFailureLinesTest&, BbsTree&)> arrange;  // after the tree is written
  int code;
  bool before_log;                    // the log is not known yet: its lines go to standard output
  std::vector<std::string> messages;  // the exit lines' messages, the last one naming the file
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ZtkFixedFailureTest : public ZtkFailureLinesTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// The locations of run-time errors vary with the source; the tests take them as they come.
const char* const kAnyLocation = "";

const FailureCase kFailures[] = {
    {"NoConfigurationFile",
     [](ZtkFailureLinesTest&, BbsTree& t) { fs::remove(t.ConfigPath()); },
     1,
     true,
     {"No Configuration File Found.", "cannot open {root}/KVOT.CFG: No such file or directory"}},
    {"ShortConfigurationFile",
     [](ZtkFailureLinesTest&, BbsTree& t) { fs::resize_file(t.ConfigPath(), 500); },
     100,
     true,
     {kAnyLocation, "I/O ERROR : Disk read error, read past eof on Typed File",
      "cannot read {root}/KVOT.CFG: read past end of file"}},
    {"UserIndexMissing",
     [](ZtkFailureLinesTest&, BbsTree& t) { fs::remove(t.UserIndexPath()); },
     4,
     false,
     {"USERS.BBS not found.",
      "cannot open C:\\RA\\USERSIDX.BBS (mapped to {root}/ra/USERSIDX.BBS): No such file or "
      "directory"}},
    {"DataPathOnAnUnmappedDrive",
     [](ZtkFailureLinesTest&, BbsTree& t) {
       t.config.Set(ConfigRecord::kDataPath, "Q:\\KVOT\\");
       t.Write();
     },
     5,
     false,
     {"KVOT1.DAT not found.",
      "cannot open Q:\\KVOT\\KVOT1.DAT: drive Q: is not mapped by KVOT_DRIVES (C={root})"}},
    {"QuestionFileMissing",
     [](ZtkFailureLinesTest&, BbsTree& t) { fs::remove(t.QuestionPath()); },
     2,
     false,
     {kAnyLocation, "DOS ERROR : File not found",
      "cannot open C:\\KVOT\\KVOT2.DAT (mapped to {root}/kvot/KVOT2.DAT): No such file or "
      "directory"}},
    {"MoreThanThirtyQuestions",
     [](ZtkFailureLinesTest&, BbsTree& t) {
       t.questions.assign(31, Question("More"));
       t.Write();
     },
     201,
     false,
     {kAnyLocation, "FATAL ERROR : Range check",
      "C:\\KVOT\\KVOT2.DAT (mapped to {root}/kvot/KVOT2.DAT) holds 31 records; there is room "
      "for 30"}},
};

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

TEST_P(ZtkFixedFailureTest, TheFixedLinesThenTheFileAndTheReasonInTheLogAndOnStandardError) {
  const FailureCase& c = GetParam();
  tree_.Write();
  c.arrange(*this, tree_);
  const testing::ProcessResult result = Run();
  EXPECT_EQ(result.exit_code, c.code);

  std::vector<std::string> expected;
  for (const std::string& message : c.messages) expected.push_back(WithRoot(message, tree_.root()));
  const std::vector<std::string> logged =
      ExitMessages(c.before_log ? testing::SplitLines(result.standard_output) : tree_.LogLines());
  const std::vector<std::string> printed = ExitMessages(testing::SplitLines(result.standard_error));
  for (const auto& [where, messages] : {std::pair{"log", logged}, {"standard error", printed}}) {
    ASSERT_EQ(messages.size(), expected.size()) << where << "\n" << result.standard_error;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i].empty()) {
        EXPECT_TRUE(messages[i].starts_with("Error : " + std::to_string(c.code) + " (")) << where;
      } else {
        EXPECT_EQ(messages[i], expected[i]) << where;
      }
    }
  }
  // Standard error holds those lines and nothing else; the log ends them with an empty line.
  EXPECT_EQ(testing::SplitLines(result.standard_error).size(), expected.size());
  if (!c.before_log) {
    EXPECT_EQ(tree_.LogLines().back(), "");
    EXPECT_EQ(result.standard_output, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ZtkFixedFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZtkFailureLinesTest, ALogThatCannotBeWrittenLeavesTheLinesOnStandardError) {
  tree_.Write();
  fs::remove_all(tree_.root() + "/logs");
  const testing::ProcessResult result = Run();
  EXPECT_EQ(result.exit_code, dos::kPathNotFound);
  EXPECT_EQ(ExitMessages(testing::SplitLines(result.standard_error)).back(),
            "cannot create C:\\LOGS\\ZTK.LOG (mapped to " + Host("LOGS/ZTK.LOG") +
                "): No such file or directory");
}

TEST_F(ZtkFailureLinesTest, AConfigurationItMayNotReadIsRefusedWithTheSystemsReason) {
  tree_.Write();
  testing::MakeOpenToEveryone(tree_.root());
  ::chmod(tree_.ConfigPath().c_str(), 0);
  const testing::ProcessResult result =
      testing::RunProcess(testing::AsOrdinaryUser({testing::ZtkPath(), tree_.ConfigPath()}));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(
      ExitMessages(testing::SplitLines(result.standard_error)),
      (std::vector<std::string>{"No Configuration File Found.",
                                "cannot open " + tree_.ConfigPath() + ": Permission denied"}));
}

// Standard output and standard error on one pipe, as cron collects them (and `2>&1 |`): the
// lines of a failure come through it once, whether they went to standard output (before the
// log is known, with an empty "ZTK Log Path", in a dry run) or to standard error only.
TEST_F(ZtkFailureLinesTest, OnOnePipeAFailuresLinesComeOnce) {
  QuestionRecord old = Question("Modems");
  old.SetStartDate(DaysSince1600({2000, 1, 1}));
  const std::string no_index = "cannot open C:\\RA\\USERSIDX.BBS (mapped to " +
                               Host("ra/USERSIDX.BBS") + "): No such file or directory";
  const struct {
    const char* name;
    std::function<void(BbsTree&)> arrange;  // after the tree is written
    std::vector<std::string> options;
    int code;
    std::vector<std::string> lines;  // what the lines end with
  } cases[] = {
      {"no configuration file",
       [](BbsTree& t) { fs::remove(t.ConfigPath()); },
       {},
       1,
       {"No Configuration File Found.",
        "cannot open " + tree_.ConfigPath() + ": No such file or directory"}},
      {"a log that is known",
       [](BbsTree& t) { fs::remove(t.UserIndexPath()); },
       {},
       4,
       {"USERS.BBS not found.", no_index}},
      {"an empty ZTK Log Path",
       [](BbsTree& t) {
         t.config.Set(ConfigRecord::kMaintLogPath, "");
         t.Write();
         fs::remove(t.UserIndexPath());
       },
       {},
       4,
       {"USERS.BBS not found.", no_index}},
      {"a dry run",
       [](BbsTree& t) { fs::remove(t.UserIndexPath()); },
       {"--dry-run"},
       4,
       {"USERS.BBS not found.", no_index}},
      {"a report not posted, with an empty ZTK Log Path",
       [&](BbsTree& t) {
         t.questions = {old};
         t.config.Set(ConfigRecord::kMaintLogPath, "");
         t.config.SetOldQuestionFormat(2);
         t.config.Set(ConfigRecord::kJamPath, "C:\\NOWHERE\\OLDQUEST");
         t.Write();
       },
       {},
       7,
       {"----- Error writing to message base ", "A report could not be posted."}},
  };
  for (const auto& c : cases) {
    tree_.Write();
    c.arrange(tree_);
    std::vector<std::string> argv = {testing::ZtkPath()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(tree_.ConfigPath());
    const testing::ProcessResult result =
        testing::RunIntoOnePipe(argv, {"KVOT_DRIVES=C=" + tree_.root()});
    EXPECT_EQ(result.exit_code, c.code) << c.name << "\n" << result.standard_output;
    const std::vector<std::string> lines = testing::SplitLines(result.standard_output);
    for (const std::string& expected : c.lines) {
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.ends_with(expected); }),
                1)
          << c.name << ": " << expected << "\n"
          << result.standard_output;
    }
  }
}

// An expired question whose report goes to a JAM area in a directory that is not there.
class ZtkPostingFailureTest : public ZtkFailureLinesTest {
 protected:
  ZtkPostingFailureTest() {
    QuestionRecord old = Question("Modems");
    old.SetStartDate(DaysSince1600({2000, 1, 1}));
    tree_.questions = {old, Question("Pizza")};
    tree_.config.SetOldQuestionFormat(2);
    tree_.config.Set(ConfigRecord::kJamPath, "C:\\NOWHERE\\OLDQUEST");
  }
  // The run's fixed line, or what the dry run says in its place, then the base and the reason.
  std::vector<std::string> PostingLines(bool dry_run = false) const {
    return {dry_run ? "        ----- Writing to the message base would fail:"
                    : "        ----- Error writing to message base ",
            "        ----- cannot post to the JAM area " +
                Named("C:\\NOWHERE\\OLDQUEST", "NOWHERE/OLDQUEST") + ": No such file or directory"};
  }
};

TEST_F(ZtkPostingFailureTest, ARunCompletesKeepsTheQuestionAndEndsWithSeven) {
  tree_.Write();
  const testing::ProcessResult result = Run();
  EXPECT_EQ(result.exit_code, 7);
  const std::vector<std::string> log = tree_.LogLines();
  const std::vector<std::string> lines = PostingLines();
  const auto found = std::search(log.begin(), log.end(), lines.begin(), lines.end());
  ASSERT_NE(found, log.end()) << testing::ReadText(tree_.LogPath());
  EXPECT_EQ(*(found + 2), "        Maintenance Task 4.     Packing Data Files.");
  EXPECT_EQ(ExitMessages(log), std::vector<std::string>{"A report could not be posted."});
  // Standard error: both lines, then the exit line.
  const std::vector<std::string> printed = testing::SplitLines(result.standard_error);
  ASSERT_EQ(printed.size(), 3u) << result.standard_error;
  EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 2), lines);
  EXPECT_EQ(ExitMessages(printed), std::vector<std::string>{"A report could not be posted."});
  // The question stays for the next night; the other tasks did their work.
  ASSERT_EQ(tree_.ReadQuestions().size(), 2u);
  EXPECT_EQ(tree_.ReadQuestions()[0].Subject(), "Modems");
  EXPECT_EQ(testing::NamesOf(tree_.ReadDoorUsers()), std::vector<std::string>{"Alice Walker"});
}

TEST_F(ZtkPostingFailureTest, ADryRunForeseesItAndEndsWithTheSameCode) {
  tree_.Write();
  const auto before = testing::SnapshotFiles(tree_.root());
  const testing::ProcessResult result = Run({"--dry-run"});
  EXPECT_EQ(result.exit_code, 7);
  const std::vector<std::string> told = testing::SplitLines(result.standard_output);
  const std::vector<std::string> lines = PostingLines(/*dry_run=*/true);
  // On standard output as the dry run tells its lines, wrapped to 80 columns.
  std::vector<std::string> wrapped = {lines[0]};
  for (const std::string& line : WrapToColumns(lines[1], kToldColumns)) wrapped.push_back(line);
  EXPECT_GT(wrapped.size(), 2u);
  EXPECT_NE(std::search(told.begin(), told.end(), wrapped.begin(), wrapped.end()), told.end())
      << result.standard_output;
  const std::vector<std::string> could_not = WrapToColumns(
      "          could not post the report of question 1 \"Modems\" (error 3): the question "
      "would stay",
      kToldColumns);
  EXPECT_NE(std::search(told.begin(), told.end(), could_not.begin(), could_not.end()), told.end())
      << result.standard_output;
  const std::vector<std::string> printed = testing::SplitLines(result.standard_error);
  ASSERT_EQ(printed.size(), 3u) << result.standard_error;
  EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 2), lines);
  EXPECT_EQ(testing::SnapshotFiles(tree_.root()), before);
}

// What the run meets when a directory or file may not be written, and what the dry run foresees
// of it: the same exit code and the same line.
TEST_F(ZtkFailureLinesTest, TheDryRunForeseesWhatTheRunCouldNotWrite) {
  QuestionRecord old = Question("Modems");
  old.SetStartDate(DaysSince1600({2000, 1, 1}));
  const struct {
    const char* name;
    std::uint8_t format;  // OldQuestionFormat: 0 packs the question out, 2 posts to msg/
    const char* locked;   // what the ordinary user may not write
    mode_t mode;
    int code;
    // The last line that names the file, in the log or on standard error ({root}: the tree's).
    const char* line;
  } cases[] = {
      {"the message base's directory", 2, "msg", 0555, 7,
       "        ----- cannot post to the JAM area C:\\MSG\\OLDQUEST (mapped to "
       "{root}/msg/OLDQUEST): Permission denied"},
      {"the data directory, before a posting", 2, "kvot", 0555, dos::kAccessDenied,
       " ! cannot create C:\\KVOT\\KVOTZTK.JNL (mapped to {root}/kvot/KVOTZTK.JNL): Permission "
       "denied"},
      {"the data directory, before the pack", 0, "kvot", 0555, dos::kAccessDenied,
       " ! cannot create C:\\KVOT\\KVOT1.BK$ (mapped to {root}/kvot/KVOT1.BK$): Permission "
       "denied"},
      {"the maintenance log", 0, "logs/ZTK.LOG", 0444, dos::kAccessDenied,
       " ! cannot create C:\\LOGS\\ZTK.LOG (mapped to {root}/logs/ZTK.LOG): Permission denied"},
  };
  for (const auto& c : cases) {
    BbsTree tree;
    tree.UseDosDrivePaths();
    tree.door_users = {DoorUser("Alice Walker")};
    tree.questions = {old};
    tree.AddBbsUser("Alice Walker");
    tree.config.SetOldQuestionFormat(c.format);
    tree.config.Set(ConfigRecord::kJamPath, "C:\\MSG\\OLDQUEST");
    fs::create_directory(tree.root() + "/msg");
    tree.Write();
    testing::WriteBytes(tree.LogPath(), {});
    testing::MakeOpenToEveryone(tree.root());
    ::chmod((tree.root() + "/" + c.locked).c_str(), c.mode);
    const auto before = testing::SnapshotFiles(tree.root());
    const auto run = [&](bool dry_run) {
      std::vector<std::string> argv = {testing::ZtkPath()};
      if (dry_run) argv.push_back("--dry-run");
      argv.push_back(tree.ConfigPath());
      return testing::RunProcess(testing::AsOrdinaryUser(argv), {"KVOT_DRIVES=C=" + tree.root()});
    };
    // The last line of standard error that names a file, its stamp taken out.
    const auto naming_line = [](const testing::ProcessResult& result) {
      std::string last;
      for (const std::string& line : testing::SplitLines(result.standard_error)) {
        if (line.find("cannot ") == std::string::npos) continue;
        last = testing::IsExitLine(line, ".*") ? " ! " + line.substr(kStampLength) : line;
      }
      return last;
    };
    const testing::ProcessResult dry = run(true);
    EXPECT_EQ(testing::SnapshotFiles(tree.root()), before) << c.name;
    const testing::ProcessResult real = run(false);
    EXPECT_EQ(real.exit_code, c.code) << c.name << "\n" << real.standard_error;
    EXPECT_EQ(dry.exit_code, c.code) << c.name << "\n" << dry.standard_error;
    EXPECT_EQ(naming_line(real), WithRoot(c.line, tree.root())) << c.name;
    EXPECT_EQ(naming_line(dry), WithRoot(c.line, tree.root())) << c.name;
  }
}

// User files of one Remote Access version under a configuration that names the other.
TEST_F(ZtkFailureLinesTest, UserFilesOfTheOtherBbsVersionAreRefusedBeforeAnythingIsWritten) {
  const struct {
    std::uint16_t files;
    std::uint16_t configured;
    const char* line;  // {root}: the tree's
  } cases[] = {
      {kRemoteAccess200, kRemoteAccess111,
       "BBS Software is Remote Access 1.11, USERS.BBS records of 156 bytes, but C:\\RA\\USERS.BBS "
       "(mapped to {root}/ra/USERS.BBS) holds 3042 bytes (19 records and 78 bytes over) and "
       "C:\\RA\\USERSIDX.BBS (mapped to {root}/ra/USERSIDX.BBS) 3 records; they are the files "
       "of Remote Access 2.0 (1014 bytes a record)"},
      {kRemoteAccess111, kRemoteAccess200,
       "BBS Software is Remote Access 2.0, USERS.BBS records of 1014 bytes, but C:\\RA\\USERS.BBS "
       "(mapped to {root}/ra/USERS.BBS) holds 468 bytes (0 records and 468 bytes over) and "
       "C:\\RA\\USERSIDX.BBS (mapped to {root}/ra/USERSIDX.BBS) 3 records; they are the files "
       "of Remote Access 1.11 (156 bytes a record)"},
  };
  for (const auto& c : cases) {
    BbsTree tree(c.files);
    tree.UseDosDrivePaths();
    // A mandatory question, door users the wrong checksums would all purge, BBS users to flag.
    tree.door_users = {DoorUser("Alice Walker"), DoorUser("Bob Marley"), DoorUser("Carol King")};
    tree.questions = {Question("Modems", 1)};
    for (const char* name : {"Alice Walker", "Bob Marley", "Carol King"}) tree.AddBbsUser(name);
    tree.Write();
    tree.config.SetBbsSoftware(c.configured);
    testing::WriteBytes(tree.ConfigPath(), std::vector<std::uint8_t>(tree.config.bytes().begin(),
                                                                     tree.config.bytes().end()));
    const std::string line = WithRoot(c.line, tree.root());
    const auto before = testing::SnapshotFiles(tree.root());
    for (const bool dry_run : {true, false}) {
      std::vector<std::string> argv = {testing::ZtkPath()};
      if (dry_run) argv.push_back("-n");
      argv.push_back(tree.ConfigPath());
      const testing::ProcessResult result =
          testing::RunProcess(argv, {"KVOT_DRIVES=C=" + tree.root()});
      EXPECT_EQ(result.exit_code, 8) << line;
      const std::vector<std::string> expected = {"User files do not match BBS Software.", line};
      EXPECT_EQ(ExitMessages(testing::SplitLines(result.standard_error)), expected);
      if (dry_run) {
        EXPECT_EQ(ExitMessages(testing::SplitLines(result.standard_output)), expected);
        EXPECT_EQ(testing::SnapshotFiles(tree.root()), before) << line;
      }
    }
    // The run wrote its log and nothing else: the user files and the door's files as they were.
    const std::vector<std::string> log = tree.LogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(ExitMessages(log),
              (std::vector<std::string>{"User files do not match BBS Software.", line}));
    auto after = testing::SnapshotFiles(tree.root());
    auto expected = before;
    after.erase(tree.LogPath());
    EXPECT_EQ(after, expected);
  }
}

}  // namespace
}  // namespace kvot
