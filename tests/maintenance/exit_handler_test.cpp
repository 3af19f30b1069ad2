/*
 * Checks how the end of a maintenance run is reported: the text chosen for an exit code or error
 * number, and the lines that reach the log, the screen and standard error. The fixture runs the
 * handler on in-memory files and a fixed time, so whole lines can be compared. A test sets the log
 * path and the screen row in the run context, calls the handler with a RunExit, then reads back
 * what was written. If the path is not set, the log lines go to standard output instead.
 */
#include "maintenance/exit_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "capture_stdout.h"
#include "maintenance/run_exit.h"
#include "platform/dos_error.h"
#include "platform/status.h"
#include "test_support.h"

namespace kvot {
namespace {

// A code without a text of its own falls back to its decimal digits, so 42 gives "42" and the
// report still says how the run ended.
TEST(ExitHandlerTextTest, ExitMessages) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{1, "No Configuration File Found."},
               {2, "Configuration file is from wrong version."},
               {3, "File Lock Timeout."},
               {4, "USERS.BBS not found."},
               {5, "KVOT1.DAT not found."},
               {6, "KVOT2.DAT not found."},
               {7, "A report could not be posted."},
               {8, "User files do not match BBS Software."},
               {255, "Sysop Hit Ctrl-Break!"},
               {42, "42"}};
  for (const auto& c : cases) EXPECT_EQ(ExitMessage(c.code), c.text) << c.code;
}

// The prefix comes from the range the number lies in, the rest from a text for that number. A
// number inside a range but without a text keeps the prefix and shows itself, as 33 and 209 do; 0,
// -3 and 250 lie outside the ranges and become UNKNOWN ERROR.
TEST(ExitHandlerTextTest, ErrorTexts) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{2, "DOS ERROR : File not found"},
               {5, "DOS ERROR : File access denied"},
               {17, "DOS ERROR : Can't rename across drives"},
               {33, "DOS ERROR : 33"},
               {100, "I/O ERROR : Disk read error, read past eof on Typed File"},
               {106, "I/O ERROR : Bad numeric format"},
               {120, "I/O ERROR : 120"},
               {150, "CRITICAL ERROR : Disk is write-protected"},
               {162, "CRITICAL ERROR : Hardware failure"},
               {201, "FATAL ERROR : Range check"},
               {207, "FATAL ERROR : Bad floating point operation"},
               {209, "FATAL ERROR : 209"},
               {0, "UNKNOWN ERROR : 0"},
               {-3, "UNKNOWN ERROR : -3"},
               {250, "UNKNOWN ERROR : 250"}};
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.number), c.text) << c.number;
}

// Words are padded to four upper-case digits, which keeps the segment:offset pair in the error
// lines at a constant width.
TEST(ExitHandlerTextTest, HexWords) {
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0x00AF), "00AF");
  EXPECT_EQ(HexWord(0xBEEF), "BEEF");
}

class ExitHandlerTest : public ::testing::Test {
 protected:
  // The run context is built from memory_.env and screen_, so both members must stay declared
  // before run_: members are initialised in the order of their declaration.
  ExitHandlerTest()
      : memory_({.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5, .second = 3}),
        run_(memory_.env, screen_) {
    testing::MakeDirectories(memory_.files, "/logs");
  }

  // A report ends with an empty line, which shows up here as a last element "". The expected
  // counts are therefore one higher than the number of lines with text.
  std::vector<std::string> LogLines() {
    return testing::SplitLines(testing::ReadText(memory_.files, log_));
  }

  testing::MemoryEnv memory_;
  std::string log_ = "/logs/ZTK.LOG";
  Screen screen_;
  RunContext run_;
};

// The fixture's time as the reports print it: 21:05:03 becomes 9:05:03 pm. The stamp is 23
// characters wide, a number the screen checks below rely on.
constexpr const char* kStamp = " 6/15/1995   9:05:03 pm";

// The log already holds a line and the row is set, so a write to either place, or a truncated log,
// would show.
TEST_F(ExitHandlerTest, ExitCodeZeroWritesNothing) {
  testing::WriteBytes(memory_.files, log_, {'x', '\n'});
  run_.set_error_log_path(log_);
  run_.set_screen_row(10);
  const Screen::Snapshot before = screen_.Save();
  ExitHandler(run_, RunExit::Code(0));
  EXPECT_EQ(testing::ReadText(memory_.files, log_), "x\n");
  EXPECT_EQ(screen_.Save().cells, before.cells);
}

// On the screen the compared part is 40 cells wide: 14 for the indent and mark, 23 for the stamp
// and 3 blanks. The message after it is checked through the log.
TEST_F(ExitHandlerTest, ExitCodesAfterTheHeader) {
  for (int code : {3, 42, 255}) {
    // The log has to exist, though empty. A missing log is created with two header lines, and the
    // count of 2 below would no longer hold.
    testing::WriteBytes(memory_.files, log_, {});
    run_.set_error_log_path(log_);
    run_.set_screen_row(12);
    ExitHandler(run_, RunExit::Code(code));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u) << code;
    EXPECT_EQ(lines[0], std::string(" ! ") + kStamp + "   " + ExitMessage(code));
    EXPECT_EQ(lines[1], "");
    // One empty screen line, then the line at interior row 13 = screen row 14.
    EXPECT_EQ(screen_.Text(14, 2, 14 + 23 + 3), std::string("            ! ") + kStamp + "   ");
    EXPECT_EQ(screen_.At(14, 2).attribute, 0x0D);
  }
}

// The log puts the number and the place on one stamped line and the text on a second. With the row
// at 9, the screen shows the number and place in row 12 and the stamped text in row 13.
TEST_F(ExitHandlerTest, RunTimeErrorsWriteTwoLogLinesAndThreeScreenLines) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{2, "DOS ERROR : File not found"},
               {100, "I/O ERROR : Disk read error, read past eof on Typed File"},
               {201, "FATAL ERROR : Range check"},
               {209, "FATAL ERROR : 209"}};
  for (const auto& c : cases) {
    testing::WriteBytes(memory_.files, log_, {});
    run_.set_error_log_path(log_);
    run_.set_screen_row(9);
    const RunExit error = RunExit::RuntimeError(c.number);
    // The place is read from the same object that goes to the handler, because another call of
    // RuntimeError on another line would carry a different offset.
    const std::string where = HexWord(error.segment()) + ":" + HexWord(error.offset());
    ExitHandler(run_, error);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(" ! ") + kStamp + "   Error : " + std::to_string(c.number) +
                            " (" + where + ")");
    EXPECT_EQ(lines[1], std::string(" ! ") + kStamp + "   " + c.text);
    EXPECT_EQ(lines[2], "");
    const std::string error_line = "           Error : " + std::to_string(c.number) + " @ " + where;
    EXPECT_EQ(screen_.Text(12, 2, static_cast<int>(error_line.size())), error_line);
    // Written from screen column 2 and cut at the right edge.
    const std::string text_line = std::string("            ! ") + kStamp + "   " + c.text;
    // From column 2 an 80-column row has 79 cells. The text for 100 needs the cut: 40 characters
    // before it and 56 of its own make 96.
    const std::string shown = text_line.substr(0, 79);
    EXPECT_EQ(screen_.Text(13, 2, static_cast<int>(shown.size())), shown);
    screen_.Clear(0x0F);
  }
}

TEST_F(ExitHandlerTest, TheCodeLocationIsStable) {
  // These two calls must stay on neighbouring lines. The offset is the source line of the call, so
  // a line put between them breaks the + 1 below.
  const RunExit a = RunExit::RuntimeError(100);
  const RunExit b = RunExit::RuntimeError(100);
  EXPECT_EQ(a.segment(), b.segment());
  EXPECT_EQ(a.offset() + 1, b.offset());  // the line number
  EXPECT_NE(a.segment(), 0);
}

// The detail is put together from the context, the operation, the DOS name, the mapped path if
// there is one, and the reason. Without an errno the reason comes from the DOS error number, as in
// the second case; without a file the detail is empty.
TEST(RunExitTest, AFailureEndsTheRunWithItsErrorAndTheLineOfItsFileAndReason) {
  const struct {
    const char* name;
    Status failure;
    int code;
    std::string detail;
  } cases[] = {
      {"a file and the system's reason",
       Status::FileError(FileOperation::kOpen, "C:\\KVOT\\KVOT2.DAT", "/srv/bbs/c/KVOT/KVOT2.DAT",
                         dos::kFileNotFound, ENOENT),
       dos::kFileNotFound,
       "cannot open C:\\KVOT\\KVOT2.DAT (mapped to /srv/bbs/c/KVOT/KVOT2.DAT): No such file or "
       "directory"},
      {"what the caller was doing first",
       Status::FileError(FileOperation::kWrite, "C:\\KVOT\\KVOT1.DAT", "", dos::kDiskWriteError)
           .WithContext("packing"),
       dos::kDiskWriteError, "packing: cannot write C:\\KVOT\\KVOT1.DAT: write error (disk full?)"},
      {"no file to name", Status::Error(dos::kFileNotOpen), dos::kFileNotOpen, ""},
  };
  for (const auto& c : cases) {
    const RunExit exit = RunExit::RuntimeError(c.failure);
    EXPECT_TRUE(exit.is_runtime_error()) << c.name;
    EXPECT_EQ(exit.code(), c.code) << c.name;
    EXPECT_EQ(exit.detail(), c.detail) << c.name;
    // CheckIo reports a failure by throwing a RunExit, so reaching the line after it is itself a
    // test failure.
    try {
      CheckIo(c.failure);
      ADD_FAILURE() << c.name << ": CheckIo did not end the run";
    } catch (const RunExit& checked) {
      EXPECT_EQ(checked.code(), c.code) << c.name;
      EXPECT_EQ(checked.detail(), c.detail) << c.name;
    }
  }
  CheckIo(Status());  // ok goes on
}

TEST_F(ExitHandlerTest, ADeletedLogIsCreatedWithItsHeaderLines) {
  run_.set_error_log_path(log_);
  ExitHandler(run_, RunExit::Code(3));
  const std::vector<std::string> lines = LogLines();
  // Two header lines, the report and the closing empty line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Error Log Generated by The Votaris Maintenance Utility");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], std::string(" ! ") + kStamp + "   File Lock Timeout.");
}

TEST_F(ExitHandlerTest, BeforeTheHeaderTheLogIsStandardOutput) {
  testing::CaptureStdout capture;
  ExitHandler(run_, RunExit::Code(1));
  EXPECT_EQ(capture.Text(), std::string(" ! ") + kStamp + "   No Configuration File Found.\n\n");
}

TEST_F(ExitHandlerTest, TheLineThatNamesTheFileFollowsTheFixedLines) {
  const std::string detail =
      "cannot open C:\\KVOT\\KVOT2.DAT (mapped to /srv/bbs/c/KVOT/KVOT2.DAT): No such file or "
      "directory";
  const struct {
    RunExit end;
    // Lines written before the detail: one for an exit code, two for a run-time error. The
    // detail's index in the log is therefore this number.
    std::size_t fixed_lines;
  } cases[] = {{RunExit::Code(5, detail), 1}, {RunExit::RuntimeError(2, detail), 2}};
  for (const auto& c : cases) {
    testing::WriteBytes(memory_.files, log_, {});
    screen_.Clear(0x0F);
    run_.set_error_log_path(log_);
    run_.set_screen_row(9);
    ExitHandler(run_, c.end);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), c.fixed_lines + 2);
    EXPECT_EQ(lines[c.fixed_lines], std::string(" ! ") + kStamp + "   " + detail);
    EXPECT_EQ(lines.back(), "");
    // On the screen below the fixed lines, in as many rows as it takes.
    const int row = 11 + static_cast<int>(c.end.is_runtime_error() ? 3 : 1);
    // A row takes 14 blanks and 64 characters of the detail, and the break goes by count, not by
    // word. The detail has 94 characters, so 30 are left for the second row.
    EXPECT_EQ(screen_.Text(row, 2, 78), std::string(14, ' ') + detail.substr(0, 64));
    EXPECT_EQ(screen_.Text(row + 1, 2, 14 + static_cast<int>(detail.size()) - 64),
              std::string(14, ' ') + detail.substr(64));
    EXPECT_EQ(screen_.At(row + 1, 16).attribute, 0x0D);
  }
}

// Standard error gets the lines without the closing empty line that the log has. They are left out
// when standard output already carries them to the same place, or they would appear twice.
TEST_F(ExitHandlerTest, WhereTheRunPrintsFailuresStandardErrorGetsTheLinesOnce) {
  const RunExit end = RunExit::Code(4, "cannot open /srv/ra/USERS.BBS: Permission denied");
  const std::string printed = std::string(" ! ") + kStamp + "   USERS.BBS not found.\n" + " ! " +
                              kStamp + "   cannot open /srv/ra/USERS.BBS: Permission denied\n";
  const struct {
    const char* name;
    bool log_known;
    bool shares_standard_output;
    // Whether standard error is expected to get the lines; the string of the same name outside the
    // struct is their text.
    bool printed;
  } cases[] = {
      {"after the header", true, true, true},
      {"before the header, standard error elsewhere", false, false, true},
      {"before the header, standard error the same file", false, true, false},
  };
  for (const auto& c : cases) {
    testing::WriteBytes(memory_.files, log_, {});
    std::string standard_error;
    // Built anew for each case, because the options are moved into the run context.
    RunOptions options;
    options.standard_error = [&](std::string_view text) { standard_error += text; };
    options.standard_error_shares_output = c.shares_standard_output;
    RunContext run(memory_.env, screen_, std::move(options));
    if (c.log_known) run.set_error_log_path(log_);
    testing::CaptureStdout capture;
    ExitHandler(run, end);
    EXPECT_EQ(capture.Text(), c.log_known ? "" : printed + "\n") << c.name;
    EXPECT_EQ(standard_error, c.printed ? printed : "") << c.name;
  }
  // A complete run prints nothing.
  std::string standard_error;
  RunOptions options;
  options.standard_error = [&](std::string_view text) { standard_error += text; };
  RunContext run(memory_.env, screen_, std::move(options));
  ExitHandler(run, RunExit::Code(0));
  EXPECT_EQ(standard_error, "");
}

}  // namespace
}  // namespace kvot
