/*
 * Parses the command line in two passes. The first takes out --html with its value and hands every
 * other word on in order; the second lets the common parser sort those into options and operands,
 * from which "show N" and CONFIG are read. Errors are only recorded, for the caller to report
 * after help and version.
 */
#include "poll_viewer/poll_options.h"

#include <algorithm>
#include <cstdlib>

#include "shared/config_record.h"

namespace kvot {
namespace {

constexpr std::string_view kPageOption = "--html";

// A decimal position without sign or blanks.
std::optional<long> Position(const std::string& word) {
  // Nine digits at most keep the value within a 32-bit long; "0" passes here, being a number.
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::strtol(word.c_str(), nullptr, 10);
}

}  // namespace

PollCommandLine ParsePollCommandLine(const std::vector<std::string>& arguments) {
  PollCommandLine parsed;
  // The page's option takes a value, which the common parser does not know: it is taken out
  // first, up to the end of the options ("--" or the first operand).
  std::vector<std::string> rest;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Only "--html" itself or "--html=..." is taken; a longer word such as "--htmlx" goes on to
    // the common parser.
    if (options_ended || word.rfind(kPageOption, 0) != 0 ||
        (word.size() > kPageOption.size() && word[kPageOption.size()] != '=')) {
      // A lone "-" counts as an operand and ends the options too. The "--" is passed on, so that
      // the common parser also stops there.
      if (word == "--" || word.size() < 2 || word.front() != '-') options_ended = true;
      rest.push_back(word);
      continue;
    }
    std::string file;
    if (word.size() > kPageOption.size()) {
      file = word.substr(kPageOption.size() + 1);
    } else if (i + 1 < arguments.size()) {
      // The next word is the file whatever it looks like, and the extra step keeps it out of the
      // remaining words.
      file = arguments[++i];
    }
    if (file.empty()) parsed.error = "--html needs the name of the page's file";
    parsed.request.page_path = file;
  }

  static constexpr ProgramFlag kFlags[] = {{.short_name = "", .long_name = "--json"}};
  parsed.options = ParseCommandLine(rest, kFlags);
  PollRequest& request = parsed.request;
  request.json = parsed.options.Has("--json");
  std::vector<std::string> operands = parsed.options.operands;
  std::size_t next = 0;
  if (!operands.empty() && operands[0] == "show") {
    if (operands.size() < 2) {
      parsed.error = "show needs the position of a question";
    } else {
      request.show = Position(operands[1]);
      if (!request.show)
        parsed.error = "show " + operands[1] + ": a position is a number such as 3";
    }
    next = 2;
  }
  // "show 3 MY.CFG" leaves MY.CFG; for "show" alone, next is 2 but there is one operand, so the
  // minimum keeps the range inside the vector.
  request.config_path = ConfigFilePath(std::vector<std::string>(
      operands.begin() + static_cast<long>(std::min(next, operands.size())), operands.end()));
  if (parsed.error.empty() && request.page_path && request.show) {
    parsed.error = "--html writes the page of every poll; it does not go with show";
  }
  if (parsed.error.empty() && request.page_path && request.json) {
    parsed.error = "--html and --json do not go together";
  }
  return parsed;
}

}  // namespace kvot
