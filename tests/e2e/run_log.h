// Reading what a ztk run wrote to its maintenance log.
#pragma once

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace kvot::testing {

// True when `line` is an exit handler's line: " ! " + date + two blanks + time + three blanks,
// followed by text matching the regular expression `message`.
inline bool IsExitLine(const std::string& line, const std::string& message) {
  static const std::string kStamp = R"( ! [ 1]\d/[ 1-3]\d/\d{4}  [ 1]\d:\d\d:\d\d [ap]m   )";
  return std::regex_match(line, std::regex(kStamp + message));
}

// How many lines of the text file at `path` are `line` (0 when there is no file yet).
inline std::size_t CountLines(const std::string& path, const std::string& line) {
  if (!PathExists(path)) return 0;
  const std::vector<std::string> lines = SplitLines(ReadText(path));
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// `count` of the log's lines after its header line (fewer when the log is shorter).
inline std::vector<std::string> LinesAfterHeader(const std::vector<std::string>& lines,
                                                 std::size_t count) {
  if (lines.empty()) return {};
  const std::size_t end = std::min(lines.size(), count + 1);
  return std::vector<std::string>(lines.begin() + 1, lines.begin() + static_cast<long>(end));
}

}  // namespace kvot::testing
