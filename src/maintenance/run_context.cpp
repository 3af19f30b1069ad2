/*
 * Carries a maintenance run's lines to the log, the screen and standard output, and claims its
 * locks, in one way for a real run and another for a dry run. The constructor picks one of two
 * Output objects once, and the public methods forward to it instead of testing the mode. Both
 * objects are stateless: the log path, the hold flag and the held text live in the RunContext that
 * is passed to them. A caller that holds the log must finish with ReleaseLog or TakeHeldLog, or
 * the held lines reach no file.
 */
#include "maintenance/run_context.h"

#include <unistd.h>

#include <utility>

#include "maintenance/run_exit.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace kvot {
namespace {

constexpr std::uint8_t kWriteOnly = 1;

// The first byte of a UTF-8 character (every byte of ASCII and of the terminal's CP437 text is
// one column).
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// Continuation bytes add nothing: the UTF-8 pair 0xC3 0xA9 counts as one column, because 0xA9 &
// 0xC0 is 0x80.
std::size_t ColumnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (char byte : text) columns += StartsCharacter(byte) ? 1 : 0;
  return columns;
}

// The byte at which the character after the first `columns` ones starts (the size when there
// is none).
std::size_t ByteAfterColumns(std::string_view text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // `seen` is compared before it is raised, and only at bytes that start a character: for "abc"
    // and 2 columns the result is 2, where the third character starts.
    if (StartsCharacter(text[at]) && seen++ == columns) return at;
  }
  return text.size();
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Cuts one line off the front of `rest` per pass until the remainder fits. With 9 columns, "  aaa
// bbb ccc" breaks at the blank at byte 9, giving "  aaa bbb" and then "    ccc". That blank may
// lie just past the last column, since it is dropped.
std::vector<std::string> WrapToColumns(std::string_view line, std::size_t columns) {
  line = WithoutTrailingBlanks(line);
  const std::size_t indent = line.find_first_not_of(' ');
  // An empty or all-blank line still yields one empty line, so blank lines in the output survive.
  if (indent == std::string_view::npos) return {""};
  const std::string continuation(indent + 2, ' ');
  std::vector<std::string> lines;
  std::string rest(line);
  while (ColumnsOf(rest) > columns) {
    const std::size_t text_start = rest.find_first_not_of(' ');
    // The last blank at which the line's head fits, else the first after the word that
    // overflows.
    std::size_t blank = rest.rfind(' ', ByteAfterColumns(rest, columns));
    // A blank inside the indentation is no place to break: it would put out an empty line and
    // leave the same text to wrap again.
    if (blank == std::string::npos || blank < text_start) {
      blank = rest.find(' ', ByteAfterColumns(rest, columns));
      // The last word has no blank after it, so it goes out whole even when it is too wide.
      if (blank == std::string::npos) break;
    }
    const std::size_t next = rest.find_first_not_of(' ', blank);
    if (next == std::string::npos) break;
    lines.emplace_back(WithoutTrailingBlanks(std::string_view(rest).substr(0, blank)));
    // Each pass takes at least one word off `rest`, so the loop ends even when the continuation
    // indent alone is wider than `columns`.
    rest = continuation + rest.substr(next);
  }
  lines.push_back(std::move(rest));
  return lines;
}

// How the run's lines come out, and how it claims a lock.
class RunContext::Output {
 public:
  virtual ~Output() = default;
  virtual void Log(RunContext& run, const std::string& text) const = 0;
  virtual bool LogIsStandardOutput(const RunContext& run) const = 0;
  virtual void SyncLog(RunContext& run) const = 0;
  virtual void Tell(RunContext& run, std::string_view line) const = 0;
  virtual void DoneLine(RunContext& run, std::string_view done, std::string_view would,
                        std::uint8_t attribute) const = 0;
  virtual void ForeseeWrite(FileSystem& files, std::string_view path, bool recreates,
                            CodeLocation where) const = 0;
  virtual bool ClaimRegion(File& file, std::uint64_t offset, std::uint64_t length) const = 0;
};

// A run: the log is written (standard output until it is known), a step's line says what it
// did, nothing is told, and a lock is taken.
class RunContext::RunsOutput final : public RunContext::Output {
 public:
  void Log(RunContext& run, const std::string& text) const override {
    // The empty path is tested before the hold, so lines logged before the path is known go to
    // standard output at once even while the log is held.
    if (run.error_log_path_.empty()) {
      run.WriteStandardOutput(text);
    } else if (run.holding_log_) {
      run.held_log_ += text;
    } else {
      run.AppendToLog(text);
    }
  }
  bool LogIsStandardOutput(const RunContext& run) const override {
    return run.error_log_path_.empty();
  }
  void SyncLog(RunContext& run) const override {
    // A log whose lines are all still held may not exist yet, and OpenExisting would then end the
    // run. Held lines are not flushed here; they must be released first.
    if (run.error_log_path_.empty() || !FileExists(run.files(), run.error_log_path_)) return;
    File log(run.files());
    CheckIo(log.OpenExisting(run.error_log_path_, kWriteOnly));
    CheckIo(log.Sync());
    CheckIo(log.Close());
    // A new file's name is stored in its directory, so syncing the file alone would not secure the
    // entry.
    if (run.log_created_) CheckIo(SyncDirectoryOf(run.files(), run.error_log_path_));
  }
  void Tell(RunContext&, std::string_view) const override {}
  void DoneLine(RunContext& run, std::string_view done, std::string_view,
                std::uint8_t attribute) const override {
    run.Log({done});
    run.ProgressLine(done, attribute);
  }
  void ForeseeWrite(FileSystem&, std::string_view, bool, CodeLocation) const override {}
  bool ClaimRegion(File& file, std::uint64_t offset, std::uint64_t length) const override {
    // Any result other than kOk counts as not claimed, so a lock call that fails for another
    // reason also gives false.
    return file.LockRegion(offset, length) == dos::kOk;
  }
};

// A dry run: nothing is appended to the log, whose lines go to standard output, a step's line
// says what the run would do, what the run would do is told on standard output, and a lock is
// only looked at, so that a dry run never holds up a run.
class RunContext::DryRunOutput final : public RunContext::Output {
 public:
  // The text is dropped, not redirected: a dry run speaks through Tell and DoneLine.
  void Log(RunContext&, const std::string&) const override {}
  bool LogIsStandardOutput(const RunContext&) const override { return true; }
  void SyncLog(RunContext&) const override {}
  void Tell(RunContext& run, std::string_view line) const override {
    run.WriteStandardOutput(LogText(WrapToColumns(line, kToldColumns)));
  }
  void DoneLine(RunContext& run, std::string_view, std::string_view would,
                std::uint8_t) const override {
    Tell(run, would);
  }
  void ForeseeWrite(FileSystem& files, std::string_view path, bool recreates,
                    CodeLocation where) const override {
    CheckIo(MayWrite(files, path, recreates), where);
  }
  bool ClaimRegion(File& file, std::uint64_t offset, std::uint64_t length) const override {
    bool held = false;
    // A test that fails gives false as well, as if the region were held.
    return file.TestRegion(offset, length, &held) == dos::kOk && !held;
  }
};

// The two objects are static because each RunContext keeps a reference to one, and every run of
// the same kind shares it. A field added to either class would therefore be shared between runs.
const RunContext::Output& RunContext::OutputFor(bool dry_run) {
  static const RunsOutput runs;
  static const DryRunOutput dry_run_output;
  if (dry_run) return dry_run_output;
  return runs;
}

// The output and the carrier are chosen from the same dry_run flag, so a run that only tells its
// plans never gets the output that writes the log.
RunContext::RunContext(Env& env, Screen& screen, RunOptions options)
    : env_(env),
      screen_(screen),
      mode_(options.mode),
      utf8_(options.utf8),
      output_(OutputFor(options.dry_run)),
      carrier_(options.dry_run ? PlanCarrier(TellsPlans{}) : PlanCarrier(AppliesPlans{})),
      standard_output_(std::move(options.standard_output)),
      standard_error_(std::move(options.standard_error)),
      standard_error_shares_output_(options.standard_error_shares_output),
      config_file_(env.files),
      lock_retry_(env.sleeper) {}

// With screen_row_ at 3 the text lands on screen row 4, column 2, and the next call uses row 5.
void RunContext::ProgressLine(std::string_view text, std::uint8_t attribute) {
  screen_.WriteText(ScreenRowOf(screen_row_), ScreenColumnOf(1), text, attribute);
  ++screen_row_;
  screen_.Present();
}

void RunContext::Log(std::initializer_list<std::string_view> lines) {
  output_.Log(*this, LogText(lines));
}

bool RunContext::LogIsStandardOutput() const { return output_.LogIsStandardOutput(*this); }

void RunContext::AppendToLog(const std::string& text) {
  File log(files());
  bool created = false;
  CheckIo(log.OpenToAppend(error_log_path_, &created));
  // The flag is gathered with |= because later appends find the file present and report false,
  // while SyncLog still has to know that this run created it.
  log_created_ |= created;
  CheckIo(log.Write(text.data(), text.size()));
  CheckIo(log.Close());
}

// With nothing held the log is not opened, so no empty file is created. The buffer is emptied
// before the append, so the same lines cannot be written a second time by the exit handler.
void RunContext::ReleaseLog() {
  holding_log_ = false;
  if (!held_log_.empty()) AppendToLog(TakeHeldLog());
}

std::string RunContext::TakeHeldLog() {
  holding_log_ = false;
  // The exchange leaves the buffer empty, so a second call returns an empty text.
  return std::exchange(held_log_, std::string());
}

void RunContext::SyncLog() { output_.SyncLog(*this); }

void RunContext::WriteStandardOutput(std::string_view text) {
  if (standard_output_) {
    standard_output_(text);
  } else {
    WriteToDescriptor(STDOUT_FILENO, text);
  }
}

void RunContext::WriteStandardError(std::string_view text, bool on_standard_output) {
  // Text already sent to standard output is skipped only when both streams are the same file;
  // otherwise it is printed here too.
  if (!standard_error_ || (on_standard_output && standard_error_shares_output_)) return;
  standard_error_(text);
}

void RunContext::Tell(std::string_view line) { output_.Tell(*this, line); }

void RunContext::DoneLine(std::string_view done, std::string_view would, std::uint8_t attribute) {
  output_.DoneLine(*this, done, would, attribute);
}

std::string RunContext::ForTerminal(std::string_view text) const {
  return utf8_ ? Cp437ToUtf8(text) : Cp437ToAscii(text);
}

void RunContext::ForeseeWrite(std::string_view path, bool recreates, CodeLocation where) {
  output_.ForeseeWrite(files(), path, recreates, where);
}

bool RunContext::ClaimRegion(File& file, std::uint64_t offset, std::uint64_t length) const {
  return output_.ClaimRegion(file, offset, length);
}

// Nothing interrupts a pass under way: the request is acted on when a step makes this call.
void RunContext::CheckBreak() {
  if (BreakRequested()) Halt(kExitBreak);
}

}  // namespace kvot
