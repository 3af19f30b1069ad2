// The options every program of the system answers the Linux way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvot {

// With "--help" or "--version" as the first argument, prints `usage` or `version` (each
// followed by nothing else) to standard output and gives the exit code 0; otherwise nothing.
// Every other first argument belongs to the program.
std::optional<int> AnswerStandardOptions(const std::vector<std::string>& arguments,
                                         std::string_view usage, std::string_view version);

}  // namespace kvot
