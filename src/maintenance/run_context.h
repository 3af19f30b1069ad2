// The state of one maintenance run that every step shares: the configuration, the progress
// lines on the screen and the maintenance log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/break_key.h"
#include "platform/code_location.h"
#include "platform/record_file.h"
#include "platform/screen.h"
#include "shared/config_record.h"
#include "shared/locked_file.h"

namespace kvot {

// Lines of the log as one text, each followed by a line end.
template <class Lines>
std::string LogText(const Lines& lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}
// Writes text lines (each followed by a line end) to an open log.
int WriteLogLines(File& log, std::initializer_list<std::string_view> lines);

// The width of the lines a dry run tells: a terminal's, or a mail's.
inline constexpr std::size_t kToldColumns = 80;

// `line` without its trailing blanks, as lines of at most `columns` columns (UTF-8 characters):
// broken at the last blank that fits, each continuation indented two columns further than the
// line.  A word that is longer than a line has room for (a long path) is not broken: it gets
// a line of its own.
std::vector<std::string> WrapToColumns(std::string_view line, std::size_t columns);

class RunContext {
 public:
  explicit RunContext(Screen& screen) : screen_(screen) {}

  Screen& screen() { return screen_; }
  ConfigRecord& config() { return config_; }
  const ConfigRecord& config() const { return config_; }
  RecordFile& config_file() { return config_file_; }
  // How this run retries its locks (SetLockRetry at start-up).
  LockRetry& lock_retry() { return lock_retry_; }

  // ScreenRow: the row of the next progress line inside the header window's interior (row 1 is
  // the first interior line; interior row r is screen row r + 1, interior column 1 is screen
  // column 2).  0 before the header window exists.
  int screen_row() const { return screen_row_; }
  void set_screen_row(int row) { screen_row_ = row; }

  // ErrorLogPath: empty until the log header is written; while empty the log is standard output.
  const std::string& error_log_path() const { return error_log_path_; }
  void set_error_log_path(std::string path) { error_log_path_ = std::move(path); }

  // Writes a progress line at ScreenRow, then ScreenRow + 1.  Lines are written straight into the
  // screen: they do not scroll and do not move the cursor.
  void ProgressLine(std::string_view text, std::uint8_t attribute);
  // The screen position of an interior row and column.
  static int ScreenRowOf(int interior_row) { return interior_row + 1; }
  static int ScreenColumnOf(int interior_column) { return interior_column + 1; }

  // Appends one block of lines to the maintenance log: open for appending (created when
  // missing), write, close, so that the log is complete on disk whenever the run stops.  A log
  // that cannot be written ends the run with an I/O error.  A dry run appends nothing.
  void Log(std::initializer_list<std::string_view> lines);
  // From HoldLog on, Log keeps its lines until ReleaseLog appends them all at once: a run that
  // has yet to get the run lock keeps its record out of the middle of another run's.  When the
  // run ends before ReleaseLog, the exit handler writes them, and its own lines after them, in
  // one append (TakeHeldLog).
  void HoldLog() { holding_log_ = true; }
  void ReleaseLog();
  std::string TakeHeldLog();

  // Takes what the run writes to standard output in place of standard output itself: on a
  // terminal that shows the screen, the lines wait until the run ends and then follow below it.
  void set_standard_output(std::function<void(std::string_view)> sink) {
    standard_output_ = std::move(sink);
  }
  void WriteStandardOutput(std::string_view text);

  // Where failures are printed besides the log and the screen, so that cron mails them and a
  // terminal that shows no screen shows them: standard error, set by `main` unless standard
  // error is the terminal the screen is drawn on.  `shares_standard_output`: standard error is
  // the same file as standard output, so lines that went there already are not printed twice.
  void set_standard_error(std::function<void(std::string_view)> sink, bool shares_standard_output) {
    standard_error_ = std::move(sink);
    standard_error_shares_output_ = shares_standard_output;
  }
  // Prints `text` there; `on_standard_output` tells that it went to standard output already.
  void WriteStandardError(std::string_view text, bool on_standard_output = false);
  bool prints_failures() const { return static_cast<bool>(standard_error_); }
  // The log's lines go to standard output: before the log is known, or in a dry run.
  bool LogIsStandardOutput() const { return dry_run_ || error_log_path_.empty(); }

  // A report that could not be posted ends an otherwise complete run with exit code 7.
  void set_report_not_posted(bool not_posted) { report_not_posted_ = not_posted; }
  bool report_not_posted() const { return report_not_posted_; }

  // The break key ends the run with 255; the run checks for it between passes only.
  void CheckBreak();

  // A dry run reads and decides as a run does and changes nothing: it takes each lock for its
  // read pass only, writes and posts nothing, appends nothing to the log, and tells on standard
  // output, in plain lines, what the run would do.
  bool dry_run() const { return dry_run_; }
  void set_dry_run(bool dry_run) { dry_run_ = dry_run; }
  // In a dry run, one line of what the run would do, on standard output (wrapped to
  // kToldColumns, as WrapToColumns does); otherwise nothing.
  void Tell(std::string_view line);

  // In a dry run, ends the run as the run would end when it could not write the file at `path`
  // (or create it, where it is missing; `recreates` as for MayWrite); otherwise nothing.
  void ForeseeWrite(std::string_view path, bool recreates = false,
                    CodeLocation where = CodeLocation::Current());

  // Whether text for the user's terminal is UTF-8 (the locale's character set), else ASCII.
  void set_utf8(bool utf8) { utf8_ = utf8; }
  // CP437 text as the user's terminal shows it: UTF-8, or ASCII stand-ins.
  std::string ForTerminal(std::string_view text) const;

  // `ztk --recover`: only the recovery of an interrupted run, after the configuration.
  bool recover_only() const { return recover_only_; }
  void set_recover_only(bool recover_only) { recover_only_ = recover_only; }
  // `ztk --undo`: only the restoring of the last backup pair, after the configuration.
  bool undo() const { return undo_; }
  void set_undo(bool undo) { undo_ = undo; }

  // Flushes the maintenance log to disk (and its directory, when this run created it), so that
  // everything a complete run wrote is on disk before it ends.  Nothing without a log.
  void SyncLog();

  // Start time on the clock's monotonic scale, for the elapsed time.
  std::int64_t start_milliseconds() const { return start_milliseconds_; }
  void set_start_milliseconds(std::int64_t milliseconds) { start_milliseconds_ = milliseconds; }

 private:
  // Open for appending (created when missing), write, close; an I/O error ends the run.
  void AppendToLog(const std::string& text);

  Screen& screen_;
  ConfigRecord config_;
  RecordFile config_file_;
  LockRetry lock_retry_;
  int screen_row_ = 0;
  std::string error_log_path_;
  std::int64_t start_milliseconds_ = 0;
  bool dry_run_ = false;
  bool report_not_posted_ = false;
  bool utf8_ = true;
  bool recover_only_ = false;
  bool undo_ = false;
  bool log_created_ = false;
  bool holding_log_ = false;
  std::string held_log_;
  std::function<void(std::string_view)> standard_output_;
  std::function<void(std::string_view)> standard_error_;
  bool standard_error_shares_output_ = false;
};

}  // namespace kvot
