// The state of one maintenance run that every step shares: the configuration, the progress
// lines on the screen and the maintenance log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/break_key.h"
#include "platform/code_location.h"
#include "platform/env.h"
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

// The width of the lines a dry run tells: a terminal's, or a mail's.
inline constexpr std::size_t kToldColumns = 80;

// `line` without its trailing blanks, as lines of at most `columns` columns (UTF-8 characters):
// broken at the last blank that fits, each continuation indented two columns further than the
// line.  A word that is longer than a line has room for (a long path) is not broken: it gets
// a line of its own.
std::vector<std::string> WrapToColumns(std::string_view line, std::size_t columns);

// What `ztk` was asked to do.
enum class RunMode {
  kNight,        // the maintenance: the recovery, then Tasks 1 to 4
  kRecoverOnly,  // `ztk --recover`: only the recovery of an interrupted run
  kUndo,         // `ztk --undo`: only the restoring of the last backup pair
};

// How a run is configured, once, by `main`: the mode, and the facts of the terminal and the
// locale it runs under.  A run's output and its lock policy follow from it when the run is made.
struct RunOptions {
  RunMode mode = RunMode::kNight;
  // A dry run reads and decides as a run does and changes nothing: it takes each lock for its
  // read pass only, only looks at the run lock, writes and posts nothing, appends nothing to the
  // log, and tells on standard output, in plain lines, what the run would do.
  bool dry_run = false;
  // Whether text for the user's terminal is UTF-8 (the locale's character set), else ASCII.
  bool utf8 = true;
  // Takes what the run writes to standard output in place of standard output itself (empty:
  // standard output): on a terminal that shows the screen, the lines wait until the run ends
  // and then follow below it.
  std::function<void(std::string_view)> standard_output;
  // Where failures are printed besides the log and the screen, so that cron mails them and a
  // terminal that shows no screen shows them: standard error, unless standard error is the
  // terminal the screen is drawn on (empty: nowhere).  `standard_error_shares_output`: standard
  // error is the same file as standard output, so lines that went there already are not printed
  // twice.
  std::function<void(std::string_view)> standard_error;
  bool standard_error_shares_output = false;
};

class RunContext;

// A step's plan (the recovery, each task, the header, the undo) is told by a dry run and applied
// by a run: the carrier is chosen once, when the run is made.
struct AppliesPlans {
  template <class... Parts>
  decltype(auto) operator()(RunContext& run, Parts&... parts) const {
    return Apply(run, parts...);
  }
};
struct TellsPlans {
  template <class... Parts>
  decltype(auto) operator()(RunContext& run, Parts&... parts) const {
    return Tell(run, parts...);
  }
};
using PlanCarrier = std::variant<AppliesPlans, TellsPlans>;

class RunContext {
 public:
  // A run on the files, the clock and the sleeper of `env`, which outlives it.
  RunContext(Env& env, Screen& screen, RunOptions options = {});
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // What the run works on: every file it opens, the time it tells and the waits it makes.
  Env& env() const { return env_; }
  FileSystem& files() const { return env_.files; }
  Clock& clock() const { return env_.clock; }
  Screen& screen() { return screen_; }
  ConfigRecord& config() { return config_; }
  const ConfigRecord& config() const { return config_; }
  RecordFile& config_file() { return config_file_; }
  // How this run retries its locks (SetLockRetry at start-up).
  LockRetry& lock_retry() { return lock_retry_; }
  // What the run does: the night, the recovery alone or the undo.
  RunMode mode() const { return mode_; }
  // Tells or applies each step's plan (Carry).
  const PlanCarrier& carrier() const { return carrier_; }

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

  // Writes `text` to standard output, or to what takes its place (RunOptions::standard_output).
  void WriteStandardOutput(std::string_view text);
  // Prints `text` where failures are printed (RunOptions::standard_error), if anywhere;
  // `on_standard_output` tells that it went to standard output already.
  void WriteStandardError(std::string_view text, bool on_standard_output = false);
  bool prints_failures() const { return static_cast<bool>(standard_error_); }
  // The log's lines go to standard output: before the log is known, or in a dry run.
  bool LogIsStandardOutput() const;

  // The break key ends the run with 255; the run checks for it between passes only.
  void CheckBreak();

  // In a dry run, one line of what the run would do, on standard output (wrapped to
  // kToldColumns, as WrapToColumns does); otherwise nothing.
  void Tell(std::string_view line);
  // A line of what a step did: in a run, `done` (a fixed text) in the log and as a progress
  // line; in a dry run, which has done nothing, `would` told in its place, saying what the run
  // would do.
  void DoneLine(std::string_view done, std::string_view would, std::uint8_t attribute);

  // In a dry run, ends the run as the run would end when it could not write the file at `path`
  // (or create it, where it is missing; `recreates` as for MayWrite); otherwise nothing.
  void ForeseeWrite(std::string_view path, bool recreates = false,
                    CodeLocation where = CodeLocation::Current());

  // Takes `length` bytes of the open `file` from `offset` (a run), or only looks whether another
  // holds any of them (a dry run, which never holds up a run); false when another holds them.
  bool ClaimRegion(File& file, std::uint64_t offset, std::uint64_t length) const;

  // CP437 text as the user's terminal shows it: UTF-8, or ASCII stand-ins.
  std::string ForTerminal(std::string_view text) const;

  // Flushes the maintenance log to disk (and its directory, when this run created it), so that
  // everything a complete run wrote is on disk before it ends.  Nothing without a log, nor in a
  // dry run.
  void SyncLog();

  // Start time on the clock's monotonic scale, for the elapsed time.
  std::int64_t start_milliseconds() const { return start_milliseconds_; }
  void set_start_milliseconds(std::int64_t milliseconds) { start_milliseconds_ = milliseconds; }

 private:
  // How the run's lines come out and how it claims a lock, chosen by the mode when the run is
  // made (run_context.cpp): a run's, which writes the log, or a dry run's, which tells.
  class Output;
  class RunsOutput;
  class DryRunOutput;
  static const Output& OutputFor(bool dry_run);

  // Open for appending (created when missing), write, close; an I/O error ends the run.
  void AppendToLog(const std::string& text);

  Env& env_;
  Screen& screen_;
  const RunMode mode_;
  const bool utf8_;
  const Output& output_;
  const PlanCarrier carrier_;
  const std::function<void(std::string_view)> standard_output_;
  const std::function<void(std::string_view)> standard_error_;
  const bool standard_error_shares_output_;
  ConfigRecord config_;
  RecordFile config_file_;
  LockRetry lock_retry_;
  int screen_row_ = 0;
  std::string error_log_path_;
  std::int64_t start_milliseconds_ = 0;
  bool log_created_ = false;
  bool holding_log_ = false;
  std::string held_log_;
};

// Tells `parts` (a step's plan, with what it works on) in a dry run, applies them in a run; the
// result is Tell's or Apply's.
template <class... Parts>
decltype(auto) Carry(RunContext& run, Parts&&... parts) {
  return std::visit([&](const auto& carrier) -> decltype(auto) { return carrier(run, parts...); },
                    run.carrier());
}

}  // namespace kvot
