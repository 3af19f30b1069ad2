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
    if (StartsCharacter(text[at]) && seen++ == columns) return at;
  }
  return text.size();
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> WrapToColumns(std::string_view line, std::size_t columns) {
  line = WithoutTrailingBlanks(line);
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return {""};
  const std::string continuation(indent + 2, ' ');
  std::vector<std::string> lines;
  std::string rest(line);
  while (ColumnsOf(rest) > columns) {
    const std::size_t text_start = rest.find_first_not_of(' ');
    // The last blank at which the line's head fits, else the first after the word that
    // overflows.
    std::size_t blank = rest.rfind(' ', ByteAfterColumns(rest, columns));
    if (blank == std::string::npos || blank < text_start) {
      blank = rest.find(' ', ByteAfterColumns(rest, columns));
      if (blank == std::string::npos) break;
    }
    const std::size_t next = rest.find_first_not_of(' ', blank);
    if (next == std::string::npos) break;
    lines.emplace_back(WithoutTrailingBlanks(std::string_view(rest).substr(0, blank)));
    rest = continuation + rest.substr(next);
  }
  lines.push_back(std::move(rest));
  return lines;
}

int WriteLogLines(File& log, std::initializer_list<std::string_view> lines) {
  const std::string text = LogText(lines);
  return log.Write(text.data(), text.size());
}

void RunContext::ProgressLine(std::string_view text, std::uint8_t attribute) {
  screen_.WriteText(ScreenRowOf(screen_row_), ScreenColumnOf(1), text, attribute);
  ++screen_row_;
  screen_.Present();
}

void RunContext::Log(std::initializer_list<std::string_view> lines) {
  if (dry_run_) return;
  if (error_log_path_.empty()) {
    WriteStandardOutput(LogText(lines));
    return;
  }
  if (holding_log_) {
    held_log_ += LogText(lines);
    return;
  }
  AppendToLog(LogText(lines));
}

void RunContext::AppendToLog(const std::string& text) {
  File log;
  bool created = false;
  CheckIo(log.OpenToAppend(error_log_path_, &created));
  log_created_ |= created;
  CheckIo(log.Write(text.data(), text.size()));
  CheckIo(log.Close());
}

void RunContext::ReleaseLog() {
  holding_log_ = false;
  if (!held_log_.empty()) AppendToLog(TakeHeldLog());
}

std::string RunContext::TakeHeldLog() {
  holding_log_ = false;
  return std::exchange(held_log_, std::string());
}

void RunContext::SyncLog() {
  if (dry_run_ || error_log_path_.empty() || !FileExists(error_log_path_)) return;
  File log;
  CheckIo(log.OpenExisting(error_log_path_, kWriteOnly));
  CheckIo(log.Sync());
  CheckIo(log.Close());
  if (log_created_) CheckIo(SyncDirectoryOf(error_log_path_));
}

void RunContext::WriteStandardOutput(std::string_view text) {
  if (standard_output_) {
    standard_output_(text);
  } else {
    WriteToDescriptor(STDOUT_FILENO, text);
  }
}

void RunContext::WriteStandardError(std::string_view text, bool on_standard_output) {
  if (!standard_error_ || (on_standard_output && standard_error_shares_output_)) return;
  standard_error_(text);
}

void RunContext::Tell(std::string_view line) {
  if (!dry_run_) return;
  WriteStandardOutput(LogText(WrapToColumns(line, kToldColumns)));
}

std::string RunContext::ForTerminal(std::string_view text) const {
  return utf8_ ? Cp437ToUtf8(text) : Cp437ToAscii(text);
}

void RunContext::ForeseeWrite(std::string_view path, bool recreates, CodeLocation where) {
  if (dry_run_) CheckIo(MayWrite(path, recreates), where);
}

void RunContext::CheckBreak() {
  if (BreakRequested()) Halt(kExitBreak);
}

}  // namespace kvot
