// The lines that the maintenance tasks write: task lines start with eight blanks; most go both
// to the maintenance log (one block, open-append-close) and to the screen.  A dry run tells
// them on standard output instead, among its own lines of what the run would do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "maintenance/run_context.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/date_picture.h"

namespace kvot {

inline constexpr std::string_view kTaskIndent = "        ";
inline constexpr std::uint8_t kTaskLineAttribute = 0x0F;  // white on black

// The date and time of the log's record lines: " 6/15/1995  9:05:03 pm".
inline std::string LogStamp(const LocalDateTime& now) {
  return FormatDatePicture("MM/DD/yyyy", now.year, now.month, now.day) + " " +
         FormatTimePicture("HH:mm:ss te", now.hour, now.minute, now.second);
}

// Appends kTaskIndent + text to the maintenance log, then shows it as a progress line.
inline void LogAndShow(RunContext& run, std::string_view text,
                       std::uint8_t attribute = kTaskLineAttribute) {
  const std::string line = std::string(kTaskIndent) + std::string(text);
  run.Log({line});
  run.ProgressLine(line, attribute);
  run.Tell(line);
}

// A task's line of what it did: in a run, `done` (a fixed text) as LogAndShow writes it; in a
// dry run, which has done nothing, `would` in its place, saying what the run would do.
inline void LogAndShowDone(RunContext& run, std::string_view done, std::string_view would,
                           std::uint8_t attribute = kTaskLineAttribute) {
  run.DoneLine(std::string(kTaskIndent) + std::string(done),
               std::string(kTaskIndent) + std::string(would), attribute);
}

// Shows kTaskIndent + text as a progress line only.
inline void Show(RunContext& run, std::string_view text,
                 std::uint8_t attribute = kTaskLineAttribute) {
  const std::string line = std::string(kTaskIndent) + std::string(text);
  run.ProgressLine(line, attribute);
  run.Tell(line);
}

// The log line of a name in DataPath at which a link (or anything but an ordinary file of its
// own) was found, and removed instead of followed.
inline void TellLinkRemoved(RunContext& run, std::string_view name) {
  LogAndShow(run, "-----" + std::string(name) + " was a link: removed, not followed.");
}

// In a dry run, kTaskIndent + two blanks + text (CP437, shown as the terminal shows it) on
// standard output: what the run would do.
inline void TellWould(RunContext& run, std::string_view text) {
  run.Tell(text.empty() ? std::string() : std::string(kTaskIndent) + "  " + run.ForTerminal(text));
}

}  // namespace kvot
