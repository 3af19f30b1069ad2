// The real kvotpoll over the poll tree: the listing, show, JSON read back, bars on a terminal,
// the failures, and files left exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "platform/calendar.h"
#include "platform/cp437.h"
#include "poll_tree.h"
#include "poll_viewer/poll_reading.h"
#include "poll_viewer/poll_text.h"
#include "shared/locked_file.h"
#include "shared/question_arithmetic.h"

namespace kvot {
namespace {

using testing::ProcessResult;

const char* KvotpollPath() { return KVOT_KVOTPOLL_PATH; }

// A day number as the date the programs show, made here from the calendar alone.
std::string Date(std::int32_t day) {
  const CalendarDate date = DateFromDaysSince1600(day);
  // "1994-03-07" takes ten characters and the terminator one more, so a date with a four-digit
  // year fits in the 16 bytes; snprintf would cut a longer one short instead of overrunning.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// The records hold CP437 text while kvotpoll prints UTF-8, so text taken from a record has to pass
// through here before it is compared with output.
std::string Utf8(const std::string& cp437) { return Cp437ToUtf8(cp437); }

// GoogleTest builds a new fixture for each test, so every test gets its own freshly written tree
// and may delete or rewrite files without disturbing the others.
class KvotpollTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.Write(); }

  // kvotpoll with `arguments`, started in the tree's root (where it finds KVOT.CFG).
  ProcessResult Run(std::vector<std::string> arguments) {
    // The program's path goes in front as argv[0]. The list is taken by value, so the insertion
    // does not reach the caller's copy.
    arguments.insert(arguments.begin(), KvotpollPath());
    return testing::RunProcess(arguments, {}, tree_.root());
  }

  // When question `position` of the tree ends, as the listing says it.
  std::string Ends(int position) {
    // Positions count from 1 and the vector from 0, so position 3 reads questions[2]. The expiry
    // is dereferenced unchecked, which suits only trees with a limited run; the test that sets the
    // days to run to 0 stays away from this helper.
    const std::int32_t today = testing::Today();
    const std::int32_t expiry =
        *ExpiryDay(tree_.questions[static_cast<std::size_t>(position - 1)].StartDate(), today,
                   testing::kPollDaysToRun);
    // An expiry one day after today reads "(tomorrow)", and one five days ahead "(in 5 days)".
    const std::int32_t days = expiry - today;
    return "expires " + Date(expiry) + " (" +
           (days == 1 ? std::string("tomorrow") : "in " + std::to_string(days) + " days") + ")";
  }

  std::string Started(int position) {
    return "started " + Date(tree_.questions[static_cast<std::size_t>(position - 1)].StartDate());
  }

  // The records in memory are the source of the expected values and the files are what kvotpoll
  // reads. After a change here, Write() must run again or the two disagree.
  testing::PollTree tree_;
};

TEST_F(KvotpollTest, TheListingOnAPipe) {
  const ProcessResult result = Run({});
  EXPECT_EQ(result.exit_code, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  // The listing of the poll viewer's own tests (which pin it down line by line on a fixed day),
  // found in the current directory, and without bars: standard output is not a terminal.
  SystemClock clock;
  SystemSleeper sleeper;
  // The expected listing is made in this process from the same files, with the real clock, because
  // kvotpoll also counts the days from today.
  Env env{testing::Disk(), clock, sleeper};
  LockRetry retry(sleeper);
  EXPECT_EQ(result.standard_output,
            ListingText(ReadPollBoard(env, tree_.ConfigPath(), retry), TextStyle{.bars = false}));
  // Today's dates in it, as the calendar gives them.
  for (int position : {1, 3, 4, 5}) {
    // Position 2 is left out because its question is deleted. The newline in the searched text
    // pins the expiry as the end of its line.
    EXPECT_NE(result.standard_output.find(Started(position) + ", " + Ends(position) + "\n"),
              std::string::npos)
        << position;
  }
  // Poll 3 has to be the one that ends tomorrow. If the tree's dates moved, the loop above would
  // still pass, but the "tomorrow" wording would no longer be exercised.
  EXPECT_NE(Ends(3).find("(tomorrow)"), std::string::npos);
  EXPECT_NE(result.standard_output.find(" 3. Caf\u00e9 M\u00fcsli\n   by J\u00f6rg \u00c4den, "),
            std::string::npos);
}

TEST_F(KvotpollTest, ShowOfALiveAndOfAnEmptyPosition) {
  const ProcessResult live = Run({"show", "3"});
  EXPECT_EQ(live.exit_code, 0) << live.standard_error;
  // Each answer has 1 of 3 votes, which gives 33%, so the column adds up to 99 and not 100.
  // Answers are padded to the longest one, "Nein", to keep the counts aligned.
  EXPECT_EQ(live.standard_output,
            " 3. Caf\u00e9 M\u00fcsli\n"
            "   by J\u00f6rg \u00c4den, " +
                Started(3) + ", " + Ends(3) +
                "\n"
                "   Caf\u00e9 oder M\u00fcsli?\n"
                "   3 votes\n"
                "     Ja    1   33%\n"
                "     Nein  1   33%\n"
                "     Oui   1   33%\n");
  // Position 2 is deleted, and 6 and 7 lie beyond the last live question, 5. All three must end
  // alike, with code 10 and nothing on standard output.
  for (const char* position : {"2", "6", "7"}) {
    const ProcessResult empty = Run({"show", position, "KVOT.CFG"});
    EXPECT_EQ(empty.exit_code, 10) << position;
    EXPECT_EQ(empty.standard_output, "");
    // rfind with start 0 can match only at the very beginning, so this is a prefix test; the
    // reason inside the parentheses is left open.
    EXPECT_EQ(empty.standard_error.rfind("kvotpoll: no live question at position " +
                                             std::string(position) + " of " + tree_.root() +
                                             "/kvot/KVOT2.DAT (",
                                         0),
              0u)
        << empty.standard_error;
  }
  // A position that is not a number is a usage error with its own code, 64, distinct from the 10
  // for a position without a live question.
  const ProcessResult wrong = Run({"show", "first"});
  EXPECT_EQ(wrong.exit_code, 64);
  EXPECT_EQ(wrong.standard_error.rfind("kvotpoll: show first: a position is a number", 0), 0u);
}

TEST_F(KvotpollTest, JsonParsedBackFieldByField) {
  const ProcessResult result = Run({"--json"});
  ASSERT_EQ(result.exit_code, 0) << result.standard_error;
  const nlohmann::json document = nlohmann::json::parse(result.standard_output);
  // The exact sizes here and below, 1, 9 and 3, make a field added to the JSON fail the test until
  // it is checked here too.
  ASSERT_EQ(document.size(), 1u);
  const nlohmann::json& questions = document.at("questions");
  // Maps the index in the JSON array to the position in the file: deleted questions are left out
  // but the others keep their numbers, so questions[1] is position 3 and comes from record index
  // 2.
  const int live[] = {1, 3, 4, 5};
  ASSERT_EQ(questions.size(), std::size(live));
  const std::int32_t today = testing::Today();
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const nlohmann::json& question = questions[i];
    const QuestionRecord& record = tree_.questions[static_cast<std::size_t>(live[i] - 1)];
    SCOPED_TRACE(live[i]);
    EXPECT_EQ(question.size(), 9u);
    EXPECT_EQ(question.at("position"), live[i]);
    EXPECT_EQ(question.at("subject"), Utf8(record.Subject()));
    EXPECT_EQ(question.at("creator"), Utf8(record.CreatedBy()));
    EXPECT_EQ(question.at("question"), Utf8(record.QuestionText()));
    EXPECT_EQ(question.at("started"), Date(record.StartDate()));
    EXPECT_EQ(question.at("expires"),
              Date(*ExpiryDay(record.StartDate(), today, testing::kPollDaysToRun)));
    EXPECT_EQ(question.at("mandatory"), record.Mandatory() != 0);
    const nlohmann::json& answers = question.at("answers");
    // This must stop the test on a mismatch, since indexing a const JSON array past its end is
    // undefined behaviour.
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(record.AnswerCount()));
    std::int32_t total = 0;
    // The total has to be complete before the second loop, as each percentage is a share of it: 10
    // votes of 12 + 10 + 8 = 30 give 33.
    for (int k = 1; k <= record.AnswerCount(); ++k) total += record.VoteCount(k);
    EXPECT_EQ(question.at("votes"), total);
    for (int k = 1; k <= record.AnswerCount(); ++k) {
      const nlohmann::json& answer = answers[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(answer.size(), 3u);
      EXPECT_EQ(answer.at("text"), Utf8(record.Answer(k)));
      EXPECT_EQ(answer.at("votes"), record.VoteCount(k));
      EXPECT_EQ(answer.at("percent"), VotePercentage(record.VoteCount(k), total));
    }
  }
  // The figures the report would give, written out once.
  EXPECT_EQ(questions[0].at("answers")[1].at("percent"), 33);
  // Literals, so that these checks do not lean on the Utf8 helper used for the expected values
  // above.
  EXPECT_EQ(questions[1].at("subject"), "Caf\u00e9 M\u00fcsli");
  EXPECT_EQ(questions[1].at("creator"), "J\u00f6rg \u00c4den");
  // Markup comes back unchanged: the JSON carries the plain text, without the HTML escapes the
  // page uses.
  EXPECT_EQ(questions[3].at("answers")[0].at("text"), "<i>Yes</i> & \"no\"");

  // For a single question the document is the bare question object, equal to its element in the
  // full list and not wrapped in "questions".
  const ProcessResult show = Run({"--json", "show", "5"});
  ASSERT_EQ(show.exit_code, 0) << show.standard_error;
  EXPECT_EQ(nlohmann::json::parse(show.standard_output), questions[3]);
}

TEST_F(KvotpollTest, DaysToRunZeroRunsUntilRemovedByHand) {
  // SetUp has already written the tree with the usual run, so the changed configuration must be
  // written over it before kvotpoll starts.
  tree_.config.SetDaysToRun(0);
  tree_.Write();
  const ProcessResult json = Run({"--json"});
  ASSERT_EQ(json.exit_code, 0) << json.standard_error;
  const nlohmann::json document = nlohmann::json::parse(json.standard_output);
  for (const nlohmann::json& question : document.at("questions")) {
    // The key stays present with the value null; at() would throw if it were missing.
    EXPECT_TRUE(question.at("expires").is_null()) << question;
  }
  const ProcessResult text = Run({"show", "1"});
  EXPECT_NE(text.standard_output.find(", " + Started(1) + ", runs until it is removed by hand\n"),
            std::string::npos)
      << text.standard_output;
}

TEST_F(KvotpollTest, NothingChangesNotEvenATimeStamp) {
  // The page goes to a directory outside the tree, otherwise the new file itself would alter the
  // snapshot.
  testing::TempDir www;
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root());
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"show", "1"},
                                                    {"show", "2"},
                                                    {"--json"},
                                                    {"--json", "show", "3"},
                                                    {"--html", www.File("polls.html")}}) {
    // Only "show 2", the deleted question, ends with 10. The size is tested first because the
    // empty list and the lone "--json" have no arguments[1].
    EXPECT_EQ(Run(arguments).exit_code, arguments.size() == 2 && arguments[1] == "2" ? 10 : 0);
  }
  EXPECT_EQ(testing::SnapshotFiles(tree_.root()), before);
  EXPECT_TRUE(testing::PathExists(www.File("polls.html")));
}

TEST_F(KvotpollTest, ThePageIsNeverAFileItReadsNorAnythingButARegularFile) {
  namespace fs = std::filesystem;
  const std::string www = tree_.root() + "/www";
  fs::create_directory(www);
  // A hard link has a path of its own and is no symbolic link, so comparing or resolving names
  // cannot reveal it; the file's identity has to be compared.
  fs::create_hard_link(tree_.QuestionPath(), www + "/hard.html");
  // The target is resolved from the link's own directory, www, so it leads to the tree's
  // kvot/KVOT1.DAT.
  fs::create_symlink("../kvot/KVOT1.DAT", www + "/soft.html");
  // Nothing reads from this FIFO, so an ordinary open for writing would block; the refusal has to
  // come without one.
  ASSERT_EQ(::mkfifo((www + "/fifo.html").c_str(), 0644), 0);
  const std::string reads = ", which kvotpoll reads\n";
  const std::string not_regular = ", not a regular file\n";
  const struct {
    std::string page;
    std::string reason;
  } cases[] = {
      {"KVOT.CFG", "it is the same file as KVOT.CFG" + reads},
      {tree_.QuestionPath(), "it is the same file as " + tree_.QuestionPath() + reads},
      // The name in another case, as the door's DOS paths find it.
      {tree_.root() + "/kvot/kvot2.dat", "it is the same file as " + tree_.QuestionPath() + reads},
      {tree_.root() + "/kvot/../KVOT.CFG", "it is the same file as KVOT.CFG" + reads},
      {www + "/hard.html", "it is the same file as " + tree_.QuestionPath() + reads},
      {www + "/soft.html", "it is the same file as " + tree_.UserVotePath() + reads},
      {www + "/fifo.html", "it is a FIFO" + not_regular},
      {"/dev/null", "it is a device" + not_regular},
      {"/dev/stdout", "it is a link into /proc (/proc/self/fd/1)" + not_regular},
      {"/proc/self/fd/2", "it is a link into /proc (/proc/self/fd/2)" + not_regular},
      {www, "it is a directory" + not_regular},
  };
  // Taken after the links and the FIFO are made, so that they belong to the state that must
  // survive.
  const testing::FileSnapshot before = testing::SnapshotFiles(tree_.root());
  for (const auto& c : cases) {
    const ProcessResult result = Run({"--html", c.page});
    EXPECT_EQ(result.exit_code, 11) << c.page;
    EXPECT_EQ(result.standard_output, "") << c.page;
    // The name in lower case is found as KVOT2.DAT, and the message then gives both the path as
    // typed and the one it was mapped to.
    const std::string named = c.page.ends_with("kvot2.dat")
                                  ? c.page + " (mapped to " + tree_.QuestionPath() + ")"
                                  : c.page;
    EXPECT_EQ(result.standard_error,
              "kvotpoll: will not write the page " + named + ": " + c.reason);
  }
  EXPECT_EQ(testing::SnapshotFiles(tree_.root()), before);
  // Renaming a finished page over its target would leave a regular file in place of the FIFO or
  // the link, so their types are checked as well.
  EXPECT_TRUE(fs::is_fifo(www + "/fifo.html"));
  EXPECT_TRUE(fs::is_symlink(www + "/soft.html"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(www)) names.push_back(entry.path().filename());
  // Directory order is unspecified, hence the sort. The exact list also shows that the refused
  // runs left no temporary page behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.html", "hard.html", "soft.html"}));
  // Beside them a page is written, and once more over itself; the temporary page a killed
  // run left goes.
  testing::WriteBytes(www + "/.polls.html.4194305.tmp", {'<', 'p'});
  // The first run creates the page and the second replaces it, and both must succeed.
  for (int run = 0; run < 2; ++run) {
    const ProcessResult page = Run({"--html", www + "/polls.html"});
    EXPECT_EQ(page.exit_code, 0) << page.standard_error;
  }
  EXPECT_FALSE(testing::PathExists(www + "/.polls.html.4194305.tmp"));
  EXPECT_NE(testing::ReadText(www + "/polls.html").find("<time datetime=\""), std::string::npos);
}

TEST_F(KvotpollTest, ThePageKeepsItsModeUnderTheServicesUmask) {
  testing::TempDir www;
  const std::string page = www.File("polls.html");
  const auto run_under_umask_077 = [&] {
    // With sh -c the words after the script become $0 and $1, so the paths need no quoting of
    // their own. The umask is inherited through exec, which puts kvotpoll in the shell's place and
    // hands back its exit code.
    return testing::RunProcess(
        {"/bin/sh", "-c", "umask 077 && exec \"$0\" --html \"$1\" KVOT.CFG", KvotpollPath(), page},
        {}, tree_.root());
  };
  const auto mode = [&page] { return testing::PermissionsOf(page); };
  // A new page gets 0644 as the umask narrows it; one that replaces a 0644 page stays 0644.
  ASSERT_EQ(run_under_umask_077().exit_code, 0);
  // 0644 with the bits of 077 taken away leaves 0600.
  EXPECT_EQ(mode(), 0600u);
  // chmod ignores the umask, so the page now really has 0644, and the next run has a mode to
  // preserve that it could not get by creating a file.
  ASSERT_EQ(::chmod(page.c_str(), 0644), 0);
  ASSERT_EQ(run_under_umask_077().exit_code, 0);
  EXPECT_EQ(mode(), 0644u);
  EXPECT_NE(testing::ReadText(page).find("<html"), std::string::npos);
}

TEST_F(KvotpollTest, FailuresNameTheFileWithZtksCodes) {
  // The configuration stays in place, so the run gets as far as the question file before it fails.
  std::filesystem::remove(tree_.QuestionPath());
  const ProcessResult missing = Run({});
  EXPECT_EQ(missing.exit_code, 6);
  EXPECT_EQ(missing.standard_output, "");
  EXPECT_EQ(missing.standard_error,
            "kvotpoll: KVOT2.DAT not found. " + tree_.QuestionPath() + ": no such file\n");

  // Even with --json the failure is a plain line on standard error, with a code different from
  // that of a missing question file.
  const ProcessResult no_config = Run({"--json", "NONE.CFG"});
  EXPECT_EQ(no_config.exit_code, 1);
  EXPECT_EQ(no_config.standard_error,
            "kvotpoll: No Configuration File Found. NONE.CFG: no such file\n");
}

TEST_F(KvotpollTest, ALockHeldForAMomentIsWaitedFor) {
  // The door holds the question file for a second: the first attempts are refused, a later one
  // is granted (the one test of kvotpoll that waits out real retries).
  const LockRegion region = RecordLockRegion(1, 6, QuestionRecord::kSize);
  testing::LockHolder holder(tree_.QuestionPath(), region.offset, region.length, 1000);
  // Without the lock in place before kvotpoll starts, the run would succeed at once and prove
  // nothing about waiting.
  ASSERT_TRUE(holder.locked());
  const ProcessResult result = Run({"show", "1"});
  EXPECT_EQ(result.exit_code, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output.rfind(" 1. Modems", 0), 0u);
}

TEST_F(KvotpollTest, BarsOnATerminal) {
  // The configuration is given by its full path because this run is not started in the tree's
  // root.
  const std::vector<std::string> show = {KvotpollPath(), "show", "1", tree_.ConfigPath()};
  // LC_ALL and LC_CTYPE outrank LANG, so they are named here without a value; one inherited from
  // the calling environment would otherwise decide the character set.
  const ProcessResult utf8 = testing::RunOnTerminal(show, {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"});
  EXPECT_EQ(utf8.exit_code, 0);
  // The terminal turns each newline into \r\n. Having it right after the bar pins the length: 40%
  // draws exactly eight blocks.
  EXPECT_NE(utf8.standard_output.find("40%  \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\r\n"),
            std::string::npos)
      << utf8.standard_output;
  const ProcessResult plain = testing::RunOnTerminal(show, {"LC_ALL", "LC_CTYPE", "LANG=C"});
  EXPECT_EQ(plain.exit_code, 0);
  // Outside UTF-8 the bar keeps its length of eight but is drawn with "#", and the check below
  // makes sure no block character slips in.
  EXPECT_NE(plain.standard_output.find("40%  ########\r\n"), std::string::npos)
      << plain.standard_output;
  EXPECT_EQ(plain.standard_output.find("\u2588"), std::string::npos);
}

}  // namespace
}  // namespace kvot
