/*
 * Turns the words of the command line into a request for the viewer. The shared parser separates
 * options from operands, and this code then reads "show N" and the configuration path from the
 * operands and checks which options exclude each other. A result is returned even for a wrong
 * line, so callers must look at its error before using the request.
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
  // Nine digits fit any long, so strtol cannot overflow; "007" gives 7, and "0" passes here.
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::strtol(word.c_str(), nullptr, 10);
}

}  // namespace

PollCommandLine ParsePollCommandLine(const std::vector<std::string>& arguments) {
  static constexpr ProgramFlag kFlags[] = {
      {.short_name = "", .long_name = "--json"},
      {.short_name = "", .long_name = kPageOption, .takes_value = true}};
  PollCommandLine parsed;
  parsed.options = ParseCommandLine(arguments, kFlags);
  parsed.request.page_path = parsed.options.Value(kPageOption);
  if (parsed.request.page_path && parsed.request.page_path->empty()) {
    parsed.error = "--html needs the name of the page's file";
  }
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
  // The minimum matters for "show" alone: next is 2 with one operand, and the range must start no
  // later than the end.
  request.config_path = ConfigFilePath(std::vector<std::string>(
      operands.begin() + static_cast<long>(std::min(next, operands.size())), operands.end()));
  // Both checks on combinations keep an error found earlier.
  if (parsed.error.empty() && request.page_path && request.show) {
    parsed.error = "--html writes the page of every poll; it does not go with show";
  }
  if (parsed.error.empty() && request.page_path && request.json) {
    parsed.error = "--html and --json do not go together";
  }
  return parsed;
}

}  // namespace kvot
