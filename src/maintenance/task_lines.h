// The lines that the maintenance tasks write: task lines start with eight blanks; most go both
// to the maintenance log (one block, open-append-close) and to the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "maintenance/run_context.h"

namespace kvot {

inline constexpr std::string_view kTaskIndent = "        ";
inline constexpr std::uint8_t kTaskLineAttribute = 0x0F;  // white on black

// Appends kTaskIndent + text to the maintenance log, then shows it as a progress line.
inline void LogAndShow(RunContext& run, std::string_view text,
                       std::uint8_t attribute = kTaskLineAttribute) {
  const std::string line = std::string(kTaskIndent) + std::string(text);
  run.Log({line});
  run.ProgressLine(line, attribute);
}

// Shows kTaskIndent + text as a progress line only.
inline void Show(RunContext& run, std::string_view text,
                 std::uint8_t attribute = kTaskLineAttribute) {
  run.ProgressLine(std::string(kTaskIndent) + std::string(text), attribute);
}

}  // namespace kvot
