// Task 3 inside a maintenance run, with a fixed clock (15 June 1995, 21:05:03) and no real
// waiting: which questions expire, the reports as each message base stores them, and what a
// failed posting leaves behind.
#include "maintenance/task3_move_questions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bbs_tree.h"
#include "maintenance/maintenance_journal.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/question_report.h"
#include "maintenance/run_exit.h"
#include "msgbase/fido_address.h"
#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/string_message_base.h"
#include "night_tree.h"
#include "platform/calendar.h"
#include "platform/coding.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

// These are whole log lines, leading blanks included. Task3Results compares them with ==, so a
// title worded differently in the log would leave it without a Task 3 section.
constexpr const char* kTask3Title = "        Maintenance Task 3.     Moving Expired Questions.";
constexpr const char* kTask4Title = "        Maintenance Task 4.     Packing Data Files.";
// The blank at the end belongs to the line. With it the text is 44 characters long, the width read
// back from the screen in the test of a failed report.
constexpr const char* kPostingError = "        ----- Error writing to message base ";

// The log lines of a posting that failed: the fixed one, then the base and the reason.
std::vector<std::string> PostingFailed(const std::string& reason,
                                       std::vector<std::string> before = {}) {
  // `before` holds the lines expected ahead of the error, such as the count of questions that did
  // move. With the default the result is just the two error lines.
  before.push_back(kPostingError);
  before.push_back("        ----- " + reason);
  return before;
}

// Start dates are stored as days counted from 1600, so the tests name a calendar date and convert
// it here.
std::int32_t Day(int year, int month, int day) { return DaysSince1600({year, month, day}); }

// A question of three answers (12, 10 and 8 votes) started on the given day.
QuestionRecord ThreeAnswerQuestion(std::string_view subject, std::int32_t start) {
  QuestionRecord question = testing::Question(subject);
  question.SetStartDate(start);
  question.SetAnswerCount(3);
  const char* answers[] = {"2400 bps", "14400 bps", "28800 bps"};
  const std::int16_t votes[] = {12, 10, 8};
  // The record numbers its answers from 1 and the arrays from 0: k = 3 stores "28800 bps" with 8
  // votes.
  for (int k = 1; k <= 3; ++k) {
    question.SetAnswer(k, answers[k - 1]);
    question.SetVoteCount(k, votes[k - 1]);
  }
  return question;
}

// The text bytes of the report of `question`, as WriteQuestionReport puts them.
std::string ReportText(const QuestionRecord& question) {
  // The expected text comes from the same WriteQuestionReport that is under test in the run,
  // written into memory. The comparisons with it therefore show whether a base stores the text
  // unchanged, not whether the wording is right. The one cursor style serves the expected text of
  // all three formats.
  msg::testing::StringMessageBase report(msg::testing::CursorStyle::kJam);
  WriteQuestionReport(report, question);
  return report.built();
}

// Opens `base`, loads its first message and checks the header every report carries.
void ExpectReportHeader(msg::MessageBase& base) {
  // The ASSERTs return from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop as well. The base is left open on message 1, for callers to read more fields and then
  // close it.
  ASSERT_EQ(base.OpenBase(), 0);
  base.SeekFrom(1);
  ASSERT_TRUE(base.SeekFound());
  base.LoadHeader();
  EXPECT_EQ(base.GetFromName(), "The Votaris");
  // The configuration holds the name as "JOHN SYSOP"; the report carries it in mixed case.
  EXPECT_EQ(base.GetToName(), "John Sysop");
  EXPECT_EQ(base.GetSubject(), "Old Questions");
}

class MoveQuestionsTest : public ::testing::Test {
 protected:
  MoveQuestionsTest()
      : memory_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        tree_(memory_.files, "/bbs"),
        run_(memory_.env, screen_, Quiet()) {
    tree_.door_users = {testing::DoorUser("Alice Walker", {1, 2}),
                        testing::DoorUser("Eve Departed")};
    tree_.AddBbsUser("Alice Walker");
    tree_.config.SetDaysToRun(30);
    tree_.config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
    testing::MakeDirectories(memory_.files, MessageDirectory() + "/fido");
    tree_.config.SetHudsonBoard(7);
    tree_.config.Set(ConfigRecord::kHudsonPath, MessageDirectory() + "/");
    tree_.config.Set(ConfigRecord::kJamPath, MessageDirectory() + "/oldquest");
    tree_.config.Set(ConfigRecord::kFidoPath, MessageDirectory() + "/fido/");
  }

  std::string MessageDirectory() const { return tree_.root() + "/msgbase"; }

  // What the run writes to standard output, and the failures it prints besides the log, go
  // nowhere.
  static RunOptions Quiet() {
    RunOptions options;
    options.standard_output = [](std::string_view) {};
    options.standard_error = [](std::string_view) {};
    return options;
  }

  int Run() {
    tree_.Write();
    return RunMaintenance(run_, {tree_.ConfigPath()});
  }
  // The same in a run of its own on `env`.
  int RunWith(Env& env) {
    tree_.Write();
    RunContext run(env, screen_, Quiet());
    return RunMaintenance(run, {tree_.ConfigPath()});
  }

  // Whether the directory holds no name.
  bool IsEmpty(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(memory_.files.List(directory, &entries), 0) << directory;
    return entries.empty();
  }

  // The log lines after Task 3's title, up to Task 4's.
  std::vector<std::string> Task3Results() {
    const std::vector<std::string> log = tree_.LogLines();
    std::vector<std::string> results;
    bool in_task3 = false;
    // The order of the three tests keeps both titles out of the result: the Task 4 title ends the
    // loop before it can be added, and the Task 3 title sets the flag only after the line had its
    // chance to be added. Since the loop ends at the first Task 4 title, a log holding two runs
    // would give the results of the first; tests that look at a second run remove the log
    // beforehand.
    for (const std::string& line : log) {
      if (line == kTask4Title) break;
      if (in_task3) results.push_back(line);
      if (line == kTask3Title) in_task3 = true;
    }
    // An empty result is a valid outcome when nothing expired, so a log without the section has to
    // be reported separately.
    EXPECT_TRUE(in_task3) << "no Task 3 title in the log";
    return results;
  }

  std::vector<std::string> RemainingSubjects() {
    std::vector<std::string> subjects;
    for (const QuestionRecord& question : tree_.ReadQuestions()) {
      subjects.push_back(question.Subject());
    }
    return subjects;
  }

  testing::MemoryEnv memory_;
  testing::BbsTree tree_;
  Screen screen_;
  RunContext run_;
};

TEST_F(MoveQuestionsTest, ExpiryByTheDoorsAgeRule) {
  const struct {
    std::int16_t days_to_run;
    CalendarDate start;
    bool expired;
  } cases[] = {
      {30, {1995, 5, 15}, true},    // 1 month: exactly 30 days old
      {30, {1995, 5, 17}, false},   // 29 days old
      {365, {1994, 6, 15}, true},   // one year
      {365, {1994, 6, 16}, false},  // 11 months and 30 days: 360
      {30, {1995, 7, 15}, true},    // a start in the future counts by its distance
      {0, {1600, 1, 1}, false},     // 0 disables moving, however old the question
      {-5, {1600, 1, 1}, false},    // so does a damaged negative value
  };
  for (const auto& c : cases) {
    tree_.config.SetDaysToRun(c.days_to_run);
    tree_.questions = {ThreeAnswerQuestion("Q", Day(c.start.year, c.start.month, c.start.day))};
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(tree_.ReadQuestions().size(), c.expired ? 0u : 1u)
        << c.days_to_run << " days, start " << c.start.year << "-" << c.start.month << "-"
        << c.start.day;
    memory_.files.Remove(tree_.LogPath());
  }
}

TEST_F(MoveQuestionsTest, WithoutAMessageBaseExpiredQuestionsAreMovedUnreported) {
  tree_.questions = {ThreeAnswerQuestion("Old", Day(1995, 1, 1)),
                     ThreeAnswerQuestion("New", Day(1995, 6, 10)),
                     ThreeAnswerQuestion("Older", Day(1990, 1, 1))};
  tree_.config.SetOldQuestionFormat(0);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Task3Results(), (std::vector<std::string>{"        ----- 2 questions were moved."}));
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"New"}));
  EXPECT_TRUE(IsEmpty(MessageDirectory() + "/fido"));
  EXPECT_FALSE(testing::PathExists(memory_.files, MessageDirectory() + "/oldquest.jhr"));
  // The survivor's votes moved down with it: Alice voted on positions 1 and 2 (Old, New).
  const std::vector<UserVoteRecord> users = tree_.ReadDoorUsers();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_NE(users[0].Vote(1), 0);
  EXPECT_EQ(users[0].Vote(2), 0);
}

TEST_F(MoveQuestionsTest, NoExpiredQuestionWritesNoResultLine) {
  tree_.questions = {ThreeAnswerQuestion("New", Day(1995, 6, 10))};
  tree_.config.SetOldQuestionFormat(2);
  ASSERT_EQ(Run(), 0);
  // When nothing moves there is no line at all, rather than one with a count of 0.
  EXPECT_EQ(Task3Results(), std::vector<std::string>{});
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"New"}));
}

TEST_F(MoveQuestionsTest, HudsonStoresTheReportOnItsBoard) {
  const QuestionRecord question = ThreeAnswerQuestion("Modems", Day(1995, 1, 1));
  tree_.questions = {question};
  tree_.config.SetOldQuestionFormat(1);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Task3Results(), (std::vector<std::string>{"        ----- 1 questions were moved."}));

  auto base = msg::HudsonMessageBase::Create(memory_.env);
  base->SetBasePath(msg::HudsonBasePath(7, MessageDirectory() + "/"));
  ASSERT_NO_FATAL_FAILURE(ExpectReportHeader(*base));
  EXPECT_EQ(base->GetPostDate(), "06-15-95");
  EXPECT_EQ(base->GetPostTime(), "21:05");
  EXPECT_EQ(base->GetAreaNumber(), 7);
  base->CloseBase();
  // Echo pending is set, but a local message is listed for export nowhere.
  EXPECT_FALSE(testing::PathExists(memory_.files, MessageDirectory() + "/ECHOMAIL.BBS"));
  EXPECT_FALSE(testing::PathExists(memory_.files, MessageDirectory() + "/NETMAIL.BBS"));

  // The text as MSGTXT.BBS holds it: blocks of a length byte and 255 text bytes.
  const std::vector<std::uint8_t> header =
      testing::ReadBytes(memory_.files, MessageDirectory() + "/MSGHDR.BBS");
  const std::vector<std::uint8_t> blocks =
      testing::ReadBytes(memory_.files, MessageDirectory() + "/MSGTXT.BBS");
  ASSERT_EQ(header.size(), 187u);
  const std::uint16_t first = DecodeFixed16(&header[8]);
  const std::uint16_t count = DecodeFixed16(&header[10]);
  std::string text;
  for (std::uint16_t block = first; block < first + count; ++block) {
    ASSERT_LE((block + 1) * 256u, blocks.size());
    const std::uint8_t* data = &blocks[block * 256u];
    text.append(reinterpret_cast<const char*>(data + 1), data[0]);
  }
  EXPECT_EQ(text, ReportText(question));
}

TEST_F(MoveQuestionsTest, JamStoresTheReportInANewArea) {
  const QuestionRecord question = ThreeAnswerQuestion("Modems", Day(1995, 1, 1));
  tree_.questions = {question};
  tree_.config.SetOldQuestionFormat(2);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Task3Results(), (std::vector<std::string>{"        ----- 1 questions were moved."}));

  auto base = msg::JamMessageBase::Create(memory_.env);
  base->SetBasePath(MessageDirectory() + "/oldquest");
  ASSERT_NO_FATAL_FAILURE(ExpectReportHeader(*base));
  base->CloseBase();

  const std::vector<std::uint8_t> jhr =
      testing::ReadBytes(memory_.files, MessageDirectory() + "/oldquest.jhr");
  const std::vector<std::uint8_t> jdt =
      testing::ReadBytes(memory_.files, MessageDirectory() + "/oldquest.jdt");
  ASSERT_GE(jhr.size(), 1024u + 76u);
  const std::uint8_t* fixed = &jhr[1024];
  // Date written: 15 June 1995 21:05:00 as seconds since 1970, no time zone applied.
  EXPECT_EQ(DecodeFixed32(fixed + 36),
            static_cast<std::uint32_t>(msg::DateTimeFieldsToUnix({1995, 6, 15, 21, 5, 0})));
  EXPECT_EQ(DecodeFixed32(fixed + 52), 0x00800000u);  // a local message, no flags
  EXPECT_EQ(DecodeFixed32(fixed + 24), 0u);           // reply-to
  EXPECT_EQ(DecodeFixed32(fixed + 60), 0u);           // text offset
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), ReportText(question));
}

TEST_F(MoveQuestionsTest, FidoStoresTheReportAsMessageTwo) {
  const QuestionRecord question = ThreeAnswerQuestion("Modems", Day(1995, 1, 1));
  tree_.questions = {question};
  tree_.config.SetOldQuestionFormat(3);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Task3Results(), (std::vector<std::string>{"        ----- 1 questions were moved."}));

  const std::vector<std::uint8_t> file =
      testing::ReadBytes(memory_.files, MessageDirectory() + "/fido/2.msg");
  ASSERT_GT(file.size(), 191u);
  const std::string bytes(file.begin(), file.end());
  EXPECT_EQ(bytes.substr(0, 12), std::string("The Votaris\0", 12));
  EXPECT_EQ(bytes.substr(36, 11), std::string("John Sysop\0", 11));
  EXPECT_EQ(bytes.substr(72, 14), std::string("Old Questions\0", 14));
  EXPECT_EQ(bytes.substr(144, 20), std::string("15 Jun 95  21:05:00\0", 20));
  // Date written, packed the DOS way and stored most significant byte first.
  const std::uint32_t packed = msg::PackDateTime({1995, 6, 15, 21, 5, 0});
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[176]), packed >> 24);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[179]), packed & 0xFF);
  EXPECT_EQ(DecodeFixed16(&file[186]), 0);  // no attribute
  EXPECT_EQ(bytes.substr(190, bytes.size() - 191), ReportText(question));
  EXPECT_EQ(file.back(), 0);
}

TEST_F(MoveQuestionsTest, AQuestionWhoseReportFailedStaysForTheNextRun) {
  tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1)),
                     ThreeAnswerQuestion("Pizza", Day(1995, 2, 1))};
  tree_.config.SetOldQuestionFormat(3);
  tree_.config.Set(ConfigRecord::kFidoPath, MessageDirectory() + "/missing/");
  // The run completes, and its exit code says that a report is missing.
  ASSERT_EQ(Run(), kExitReportNotPosted);
  // Neither question could be posted, but the pair of error lines appears once, and no count of
  // moved questions stands before it.
  EXPECT_EQ(Task3Results(),
            PostingFailed("cannot post to the Fido *.MSG directory " + MessageDirectory() +
                          "/missing/: No such file or directory"));
  // The exit line is the last but one of the log.
  const std::string exit_line = tree_.LogLines().end()[-2];
  EXPECT_TRUE(exit_line.ends_with("   A report could not be posted.")) << exit_line;
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Modems", "Pizza"}));
  // The other tasks did their work: the door user missing from the BBS is gone.
  EXPECT_EQ(testing::NamesOf(tree_.ReadDoorUsers()), (std::vector<std::string>{"Alice Walker"}));
  // On screen the error line blinks in light red.
  bool shown = false;
  // The row depends on what else was printed, so the rows are searched for the text. It starts at
  // column 2 with eight blanks, which puts the first dash at column 10, where the colour is
  // checked: 0x80 is the blink bit and 0x0C light red on black.
  for (int row = 10; row <= 25; ++row) {
    if (screen_.Text(row, 2, 44) == std::string(kPostingError).substr(0, 44)) {
      EXPECT_EQ(screen_.At(row, 10).attribute, 0x8C);
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
}

TEST_F(MoveQuestionsTest, OneFailedPostingAmongOthersGivesBothLines) {
  tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1)),
                     ThreeAnswerQuestion("Pizza", Day(1995, 2, 1)),
                     ThreeAnswerQuestion("Jazz", Day(1995, 3, 1))};
  tree_.config.SetOldQuestionFormat(3);
  // The first message cannot be written (a full disk, whose reason the system tells); the later
  // ones can.  A message is written into a temporary file of the directory before it gets its
  // name.
  int message_writes = 0;
  memory_.files.SetWriteFault(
      [&](const std::string& path, std::uint64_t, std::size_t, std::size_t* before) {
        if (path.find("/fido/") == std::string::npos) return 0;
        if (++message_writes > 1) return 0;
        *before = 0;
        return ENOSPC;
      });
  const int code = Run();
  memory_.files.SetWriteFault(nullptr);
  ASSERT_EQ(code, kExitReportNotPosted);
  EXPECT_EQ(Task3Results(),
            PostingFailed("cannot post to the Fido *.MSG directory " + MessageDirectory() +
                              "/fido/: No space left on device",
                          {"        ----- 2 questions were moved."}));
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Modems"}));
}

TEST_F(MoveQuestionsTest, AnUnknownFormatPostsNothingAndMovesNothing) {
  tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1))};
  tree_.config.SetOldQuestionFormat(7);
  // A format out of range is not treated like 0, which would move the question without a report.
  // The question is kept and the exit code tells of the missing report.
  ASSERT_EQ(Run(), kExitReportNotPosted);
  EXPECT_EQ(Task3Results(), PostingFailed("Old Question Save Format 7 names no message base (0 "
                                          "keeps no report, 1 Hudson, 2 JAM, 3 Fido *.MSG)"));
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Modems"}));
}

TEST_F(MoveQuestionsTest, AJamLockHeldByAnotherNodeKeepsTheQuestion) {
  // A first run creates the area and posts one report.
  tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1)),
                     ThreeAnswerQuestion("Pizza", Day(1995, 6, 1))};
  tree_.config.SetOldQuestionFormat(2);
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(RemainingSubjects(), (std::vector<std::string>{"Pizza"}));
  const std::string jhr = MessageDirectory() + "/oldquest.jhr";
  const std::vector<std::uint8_t> before = testing::ReadBytes(memory_.files, jhr);

  // Another node holds the area lock (byte 0 of the .jhr) for the whole second run.
  testing::HeldLock holder(memory_.files, jhr, 0, 1);
  ASSERT_TRUE(holder.locked());

  memory_.clock.Set({.year = 1995, .month = 7, .day = 15, .hour = 21, .minute = 5, .second = 3});
  tree_.questions = tree_.ReadQuestions();
  memory_.files.Remove(tree_.LogPath());
  const int code = Run();
  EXPECT_TRUE(holder.locked());
  holder.Release();
  ASSERT_EQ(code, kExitReportNotPosted);
  EXPECT_EQ(Task3Results(), PostingFailed("cannot post to the JAM area " + MessageDirectory() +
                                          "/oldquest: another program kept the base locked"));
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Pizza"}));
  EXPECT_EQ(testing::ReadBytes(memory_.files, jhr), before);
  // The area lock was tried 150 times, 100 ms apart (on the fake sleeper).
  std::size_t lock_waits = 0;
  for (unsigned ms : memory_.sleeper.sleeps()) lock_waits += ms == 100 ? 1 : 0;
  EXPECT_EQ(lock_waits, 150u);
}

TEST_F(MoveQuestionsTest, TheBreakKeyEndsTheWaitForABusyBaseAtOnce) {
  tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1)),
                     ThreeAnswerQuestion("Pizza", Day(1995, 1, 2))};
  tree_.config.SetOldQuestionFormat(2);
  auto area = msg::JamMessageBase::Create(memory_.env);
  area->SetBasePath(MessageDirectory() + "/oldquest");
  ASSERT_EQ(area->CreateBase(0, 0), 0);
  // Another node holds the area lock; the break key comes during the third wait.
  testing::HeldLock holder(memory_.files, MessageDirectory() + "/oldquest.jhr", 0, 1);
  ASSERT_TRUE(holder.locked());
  class BreakingSleeper final : public Sleeper {
   public:
    void SleepMilliseconds(unsigned) override {
      if (++waits == 3) SetBreakRequested(true);
    }
    int waits = 0;
  } breaking;
  Env breaking_env{memory_.files, memory_.clock, breaking};
  const int code = RunWith(breaking_env);
  SetBreakRequested(false);
  EXPECT_TRUE(holder.locked());
  holder.Release();
  EXPECT_EQ(code, 255);
  EXPECT_EQ(breaking.waits, 3);  // not the 150 of a full wait, and no wait for Pizza
  EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Modems", "Pizza"}));
  // The reservation of the posting that did not happen is gone again.
  JournalContents journal;
  ASSERT_EQ(ReadJournal(memory_.files, tree_.root() + "/kvot/KVOTZTK.JNL", &journal), dos::kOk);
  EXPECT_TRUE(journal.pending.empty());
  EXPECT_TRUE(journal.posted.empty());
  EXPECT_EQ(journal.sound_length, journal.file_length);
}

TEST_F(MoveQuestionsTest, ASaveThatWouldRunOutOfMessageNumbersIsRefused) {
  const std::string info = MessageDirectory() + "/MSGINFO.BBS";
  const std::string jhr = MessageDirectory() + "/oldquest.jhr";
  const struct {
    const char* name;
    std::uint8_t format;
    std::uint32_t number;  // Hudson's highest number, or the JAM area's base number
    bool posted;
    std::uint32_t new_number;  // the number of the second report, when it is posted
  } cases[] = {
      {"Hudson below its last number", 1, 65533, true, 65534},
      {"Hudson at its last number", 1, 65534, false, 0},
      {"Hudson at 65535", 1, 65535, false, 0},
      {"JAM past 2^31", 2, 0x7FFFFFFF, true, 0x80000000u},
      {"JAM at its last number", 2, 0xFFFFFFFF, false, 0},
  };
  for (const auto& c : cases) {
    testing::RemoveTree(memory_.files, MessageDirectory());
    testing::MakeDirectories(memory_.files, MessageDirectory());
    tree_.config.SetOldQuestionFormat(c.format);
    tree_.questions = {ThreeAnswerQuestion("First", Day(1995, 1, 1))};
    ASSERT_EQ(Run(), 0) << c.name;  // the base now holds one report
    if (c.format == 1) {
      std::vector<std::uint8_t> bytes = testing::ReadBytes(memory_.files, info);
      EncodeFixed16(&bytes[2], static_cast<std::uint16_t>(c.number));
      testing::WriteBytes(memory_.files, info, bytes);
    } else {
      std::vector<std::uint8_t> bytes = testing::ReadBytes(memory_.files, jhr);
      EncodeFixed32(&bytes[20], c.number);
      testing::WriteBytes(memory_.files, jhr, bytes);
    }
    const std::vector<std::uint8_t> jhr_before =
        c.format == 2 ? testing::ReadBytes(memory_.files, jhr) : std::vector<std::uint8_t>{};

    tree_.questions = {ThreeAnswerQuestion("Second", Day(1995, 1, 1))};
    memory_.files.Remove(tree_.LogPath());
    ASSERT_EQ(Run(), c.posted ? 0 : kExitReportNotPosted) << c.name;
    const std::string base = c.format == 1
                                 ? "Hudson Message Base " + MessageDirectory() + "/, board 7"
                                 : "JAM area " + MessageDirectory() + "/oldquest";
    EXPECT_EQ(Task3Results(),
              c.posted ? std::vector<std::string>{"        ----- 1 questions were moved."}
                       : PostingFailed("cannot post to the " + base +
                                       ": the base has no message number left"))
        << c.name;
    EXPECT_EQ(RemainingSubjects(),
              c.posted ? std::vector<std::string>{} : std::vector<std::string>{"Second"})
        << c.name;
    if (c.format == 1) {
      const std::vector<std::uint8_t> headers =
          testing::ReadBytes(memory_.files, MessageDirectory() + "/MSGHDR.BBS");
      ASSERT_EQ(headers.size(), (c.posted ? 2u : 1u) * msg::HudsonHeader::kSize) << c.name;
      if (c.posted) {
        EXPECT_EQ(DecodeFixed16(&headers[msg::HudsonHeader::kSize]), c.new_number) << c.name;
      }
    } else if (c.posted) {
      const std::vector<std::uint8_t> jdx =
          testing::ReadBytes(memory_.files, MessageDirectory() + "/oldquest.jdx");
      const std::vector<std::uint8_t> headers = testing::ReadBytes(memory_.files, jhr);
      ASSERT_EQ(jdx.size(), 16u) << c.name;
      const std::uint32_t second = DecodeFixed32(&jdx[8 + 4]);
      EXPECT_EQ(DecodeFixed32(&headers[second + 48]), c.new_number) << c.name;
    } else {
      EXPECT_EQ(testing::ReadBytes(memory_.files, jhr), jhr_before) << c.name;
    }
  }
}

TEST_F(MoveQuestionsTest, AnEmptyPathForTheFormatPostsNothingAndCreatesNothing) {
  const struct {
    const char* name;
    std::uint8_t format;
    std::size_t offset;  // of the path setting in the configuration
    const char* kind;
  } cases[] = {
      {"Hudson", 1, ConfigRecord::kHudsonPath.offset, "Hudson Message Base"},
      {"JAM", 2, ConfigRecord::kJamPath.offset, "JAM area"},
      {"Fido", 3, ConfigRecord::kFidoPath.offset, "Fido *.MSG directory"},
  };
  for (const auto& c : cases) {
    // The run starts in a directory of its own, which must stay empty.
    const std::string here = std::string("/here-") + c.name;
    testing::MakeDirectories(memory_.files, here);
    ASSERT_EQ(memory_.memory.SetWorkingDirectory(here), 0);
    tree_.config.SetOldQuestionFormat(c.format);
    tree_.config.bytes()[c.offset] = 0;
    tree_.questions = {ThreeAnswerQuestion("Modems", Day(1995, 1, 1))};
    memory_.files.Remove(tree_.LogPath());
    const int code = Run();
    ASSERT_EQ(memory_.memory.SetWorkingDirectory("/"), 0);
    ASSERT_EQ(code, kExitReportNotPosted) << c.name;
    EXPECT_EQ(Task3Results(), PostingFailed("cannot post to the " + std::string(c.kind) +
                                            ": its path in the configuration is empty"))
        << c.name;
    EXPECT_EQ(RemainingSubjects(), (std::vector<std::string>{"Modems"})) << c.name;
    EXPECT_TRUE(IsEmpty(here)) << c.name;
  }
}

}  // namespace
}  // namespace kvot

namespace kvot {
namespace {

TEST_F(MoveQuestionsTest, APendingReportIsFoundOnlyAsTheWholeReportNotByItsSubjectAndCreator) {
  // Two questions of one subject, creator and text, started on one day: only their votes differ.
  const QuestionRecord first = ThreeAnswerQuestion("Modems", Day(1995, 1, 1));
  QuestionRecord second = first;
  second.SetVoteCount(1, 2);
  tree_.config.SetOldQuestionFormat(3);
  tree_.questions = {first};
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(testing::FidoReportTexts(memory_.files, MessageDirectory() + "/fido"),
            std::vector<std::string>{ReportText(first)});

  // A run was stopped while it posted the second: the first's report is in the base, the
  // second's is not.
  tree_.questions = {first, second};
  std::vector<std::uint8_t> journal = EncodeJournalHeader();
  for (const std::vector<std::uint8_t>& entry :
       {EncodePostingEntry(true, {.question = {1, first}}),
        EncodePostingEntry(false, {.question = {2, second}, .high_before = 0})}) {
    journal.insert(journal.end(), entry.begin(), entry.end());
  }
  tree_.Write();
  testing::WriteBytes(memory_.files, tree_.root() + "/kvot/KVOTZTK.JNL", journal);
  ASSERT_EQ(RunMaintenance(run_, {tree_.ConfigPath()}), 0);
  std::vector<std::string> expected = {ReportText(first), ReportText(second)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing::FidoReportTexts(memory_.files, MessageDirectory() + "/fido"), expected);
  EXPECT_TRUE(tree_.ReadQuestions().empty());
}

}  // namespace
}  // namespace kvot
