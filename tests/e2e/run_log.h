// Reading what a ztk run wrote to its maintenance log.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace kvot::testing {

// True when `line` is an exit handler's line: " ! " + date + two blanks + time + three blanks,
// followed by text matching the regular expression `message`.
inline bool IsExitLine(const std::string& line, const std::string& message) {
  static const std::string kStamp = R"( ! [ 1]\d/[ 1-3]\d/\d{4}  [ 1]\d:\d\d:\d\d [ap]m   )";
  return std::regex_match(line, std::regex(kStamp + message));
}

// The log's lines after its header line (the tasks' lines and the exit handler's).
inline std::vector<std::string> AfterHeader(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  return std::vector<std::string>(lines.begin() + 1, lines.end());
}

}  // namespace kvot::testing
