#include "platform/program_options.h"

#include <cstdio>

namespace kvot {

std::optional<int> AnswerStandardOptions(const std::vector<std::string>& arguments,
                                         std::string_view usage, std::string_view version) {
  if (arguments.empty()) return std::nullopt;
  std::string_view text;
  if (arguments.front() == "--help") {
    text = usage;
  } else if (arguments.front() == "--version") {
    text = version;
  } else {
    return std::nullopt;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace kvot
